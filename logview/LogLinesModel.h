#pragma once

#include "logview/LogFile.h"

#include <QAbstractTableModel>
#include <memory>
#include <vector>

// The lines of a log file for a view: only the offsets where lines start
// are held, and a line's text is read from the file when it is shown.
class LogLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Empties the view.
    void clear();
    // Shows the given lines of the file in one update.
    void setLines(std::shared_ptr<const LogFile> file, std::vector<qint64> starts, qint64 end);

    QString lineText(int row) const;
    qint64 heldBytes() const { return qint64(m_starts.capacity() * sizeof(qint64)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const LogFile> m_file;
    std::vector<qint64> m_starts;
    qint64 m_end = 0;
};
