#include "logview/LogLinesModel.h"

#include <limits>

void LogLinesModel::clear()
{
    beginResetModel();
    m_file.reset();
    std::vector<qint64>().swap(m_starts);
    m_end = 0;
    endResetModel();
}

void LogLinesModel::setLines(std::shared_ptr<const LogFile> file, std::vector<qint64> starts, qint64 end)
{
    beginResetModel();
    m_file = std::move(file);
    m_starts = std::move(starts);
    m_end = end;
    endResetModel();
}

QString LogLinesModel::lineText(int row) const
{
    if (!m_file || row < 0 || std::size_t(row) >= m_starts.size())
        return {};
    const std::size_t i = std::size_t(row);
    return m_file->lineText(m_starts[i], i + 1 < m_starts.size() ? m_starts[i + 1] : m_end);
}

int LogLinesModel::rowCount(const QModelIndex& parent) const
{
    // A view counts its rows in int; a log beyond that shows its first ones.
    return parent.isValid() ? 0 : int(std::min<std::size_t>(m_starts.size(), std::numeric_limits<int>::max()));
}

int LogLinesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant LogLinesModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return lineText(index.row());
}
