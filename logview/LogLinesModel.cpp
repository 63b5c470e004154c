/*
 * Holds the offsets where a log's lines start and maps view rows to those lines, reading a line's
 * text from the shared file only when asked. setLines replaces everything and clear gives the
 * memory back. appendLines extends the same index as the file grows, replacing an open last line,
 * and trims the filter's line numbers before extending them. The longest line is measured again
 * from the first changed line, and each change ends in one signal.
 */
#include "logview/LogLinesModel.h"

#include <algorithm>

void LogLinesModel::clear()
{
    m_file.reset();
    // Swapping with an empty vector gives the capacity back, which clear() alone would keep.
    std::vector<qint64>().swap(m_starts);
    m_filter.reset();
    m_end = 0;
    m_longest = 0;
    emit rowsReset();
}

void LogLinesModel::setLines(std::shared_ptr<const LogFile> file, std::vector<qint64> starts, qint64 end)
{
    m_file = std::move(file);
    m_starts = std::move(starts);
    m_end = end;
    m_filter.reset();
    m_longest = 0;
    measure(0);
    emit rowsReset();
}

void LogLinesModel::appendLines(qint64 from, const std::vector<qint64>& starts, qint64 end,
                                const std::function<std::vector<qint64>(qint64 firstLine)>& matching)
{
    const qint64 firstRow = rowCount();
    const qint64 firstLine = qint64(m_starts.size());
    // Held [0,10,20] and appended [20,35] from 20: the open line at 20 is dropped, giving
    // [0,10,20,35].
    if (!m_starts.empty() && m_starts.back() == from && !starts.empty() && starts.front() == from)
        m_starts.pop_back();  // the open last line, indexed again with what was appended to it
    const qint64 replaced = qint64(m_starts.size());
    m_starts.insert(m_starts.end(), starts.begin(), starts.end());
    m_end = end;
    // Starts one line early: the old last line's end moved from the old m_end to the first new
    // start.
    measure(std::max<qint64>(0, replaced - 1));
    if (m_filter) {
        // Kept line numbers at or past `replaced` name lines indexed again, so they go before
        // `matching` supplies them anew.
        while (!m_filter->empty() && m_filter->back() >= replaced)
            m_filter->pop_back();
        if (matching) {
            const std::vector<qint64> shown = matching(replaced);
            m_filter->insert(m_filter->end(), shown.begin(), shown.end());
        }
    }
    // The smaller of the old row count and the first replaced line's row, so a grown open last
    // line is redrawn too.
    emit rowsAppended(std::min(firstRow, m_filter ? rowOfLine(replaced) : std::min(firstLine, replaced)));
}

void LogLinesModel::setFilter(std::optional<std::vector<qint64>> lines)
{
    m_filter = std::move(lines);
    emit filterChanged();
}

qint64 LogLinesModel::rowCount() const
{
    return m_filter ? qint64(m_filter->size()) : qint64(m_starts.size());
}

qint64 LogLinesModel::lineOfRow(qint64 row) const
{
    if (row < 0 || row >= rowCount())
        return -1;
    return m_filter ? (*m_filter)[std::size_t(row)] : row;
}

qint64 LogLinesModel::rowOfLine(qint64 line) const
{
    if (!m_filter)
        return std::clamp<qint64>(line, 0, qint64(m_starts.size()));
    // Needs the filter ascending; a line the filter drops gives the row of the next kept one.
    return std::lower_bound(m_filter->begin(), m_filter->end(), line) - m_filter->begin();
}

qint64 LogLinesModel::lineEnd(qint64 line) const
{
    // The last line ends at the bytes indexed, not at the file's current size.
    return line + 1 < qint64(m_starts.size()) ? m_starts[std::size_t(line + 1)] : m_end;
}

void LogLinesModel::measure(qint64 fromLine)
{
    for (qint64 line = fromLine; line < qint64(m_starts.size()); ++line)
        m_longest = std::max(m_longest, lineEnd(line) - m_starts[std::size_t(line)]);
}

bool LogLinesModel::lastLineComplete() const
{
    if (!m_file || m_end == 0)
        return true;
    char last = '\n';
    // A failed read counts as a line without its end.
    return m_file->read(m_end - 1, &last, 1) == 1 && last == '\n';
}

QString LogLinesModel::lineText(qint64 row) const
{
    const qint64 line = lineOfRow(row);
    if (!m_file || line < 0)
        return {};
    return m_file->lineText(m_starts[std::size_t(line)], lineEnd(line));
}

QString LogLinesModel::wholeLineText(qint64 row) const
{
    const qint64 line = lineOfRow(row);
    if (!m_file || line < 0)
        return {};
    const qint64 start = m_starts[std::size_t(line)];
    // The whole length as `max` lifts the MaxLineShown limit for copying.
    return m_file->lineText(start, lineEnd(line), lineEnd(line) - start);
}

QByteArray LogLinesModel::rowBytes(qint64 row, qint64 skip, qint64 max) const
{
    const qint64 line = lineOfRow(row);
    if (!m_file || line < 0)
        return {};
    return m_file->lineBytes(m_starts[std::size_t(line)], lineEnd(line), skip, max);
}
