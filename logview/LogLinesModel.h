#pragma once

#include "logview/LogFile.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The lines of a log file for a view: only the offsets where lines start are
// held (8 bytes a line, given back when emptied), and a line's text is read
// from the file when it is shown. A filter may show only some of the lines:
// a second index of their line numbers, the first one staying as it is.
class LogLinesModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Empties the view and gives the memory back.
    void clear();
    // Shows the given lines of the file, in one update.
    void setLines(std::shared_ptr<const LogFile> file, std::vector<qint64> starts, qint64 end);
    // Lines appended to the file: `starts` begin at `from`, the start of the
    // last line already held if it had no line end yet (it is replaced), or
    // the old end. With a filter, `matching(firstLine)` gives the lines from
    // firstLine on that it shows.
    void appendLines(qint64 from, const std::vector<qint64>& starts, qint64 end,
                     const std::function<std::vector<qint64>(qint64 firstLine)>& matching = {});

    // Shows only these lines (line numbers, ascending), or every line again.
    void setFilter(std::optional<std::vector<qint64>> lines);
    bool isFiltered() const { return m_filter.has_value(); }

    // Rows are the lines shown: all of them, or those the filter keeps.
    qint64 rowCount() const;
    qint64 lineOfRow(qint64 row) const;
    // The row that shows this line, or the row of the next line shown after it.
    qint64 rowOfLine(qint64 line) const;

    QString lineText(qint64 row) const;       // at most LogFile::MaxLineShown bytes
    QString wholeLineText(qint64 row) const;  // every byte, for copying
    QByteArray rowBytes(qint64 row, qint64 skip, qint64 max) const;
    qint64 longestLine() const { return m_longest; }

    const LogFile* file() const { return m_file.get(); }
    std::shared_ptr<const LogFile> sharedFile() const { return m_file; }
    const std::vector<qint64>& starts() const { return m_starts; }
    qint64 end() const { return m_end; }
    // Whether the last line held has its line end.
    bool lastLineComplete() const;

    qint64 heldBytes() const
    {
        return qint64((m_starts.capacity() + (m_filter ? m_filter->capacity() : 0)) * sizeof(qint64));
    }

signals:
    // The rows are new: the view starts over.
    void rowsReset();
    // Rows from `firstNew` on were added (or the last one grew).
    void rowsAppended(qint64 firstNew);
    // The filter changed: the same lines, other rows.
    void filterChanged();

private:
    qint64 lineEnd(qint64 line) const;
    void measure(qint64 fromLine);

    std::shared_ptr<const LogFile> m_file;
    std::vector<qint64> m_starts;
    qint64 m_end = 0;
    qint64 m_longest = 0;
    std::optional<std::vector<qint64>> m_filter;
};
