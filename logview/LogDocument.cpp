#include "logview/LogDocument.h"

#include "logview/LogFile.h"
#include "machine/MachineFiles.h"
#include "platform/MessageBoxes.h"

#include <cerrno>
#include <stdexcept>

LogDocument::Load LogDocument::load(const LoadCallbacks& callbacks) const
{
    Load result;
    // Without the shared data folder there is no log; never one at the file system's root.
    if (m_files.folder().isEmpty()) {
        result.failed = true;
        return result;
    }
    const QString path = m_files.logPath();
    std::shared_ptr<LogFile> file = m_files.openLog(true);
    if (!file) {
        result.failed = true;
        result.reason = systemReason(errno, path);
        return result;
    }
    bool stopped = false;
    const std::optional<LogFile::Count> count = file->countLines([&](qint64 done, qint64 total) {
        stopped = callbacks.counting && !callbacks.counting(done, total);
        return !stopped;
    });
    if (stopped)
        return result;  // the user's choice: nothing shown, nothing to report
    if (!count) {
        result.failed = true;
        return result;
    }

    Lines lines;
    qint64 from = 0;
    if (count->lines > LogFile::TailLines && (!callbacks.onlyTail || callbacks.onlyTail(count->lines))) {
        // The scan back finds the tail's lines on its way; only what came
        // after the count is read forward (an open last line again).
        if (!file->startOfLastLines(count->end, LogFile::TailLines, &lines.starts)) {
            result.failed = true;
            return result;
        }
        from = count->end;
        char last = '\n';
        if (file->read(count->end - 1, &last, 1) == 1 && last != '\n' && !lines.starts.empty()) {
            from = lines.starts.back();
            lines.starts.pop_back();
        }
    }
    if (from == 0)
        lines.starts.reserve(std::size_t(count->lines + 16));
    result.failed = !file->indexLines(from, lines.starts, lines.end, callbacks.loading);
    // Lines appended since the count may have made the index grow: 8 bytes a line, no more.
    if (lines.starts.capacity() > lines.starts.size() + lines.starts.size() / 64 + 1024)
        lines.starts.shrink_to_fit();
    lines.file = std::move(file);
    result.lines = std::move(lines);
    return result;
}

LogDocument::Clear LogDocument::clear(const QByteArray& line) const
{
    Clear result;
    switch (m_files.clearLog(line)) {
    case IMachineFiles::Cleared::NotEmptied:
        if (!m_files.folder().isEmpty())
            result.reason = systemReason(errno, m_files.logPath());
        return result;
    case IMachineFiles::Cleared::NotWritten:
        // The file may now be empty: the general error report says why.
        throw std::runtime_error(systemReason(errno, m_files.logPath()).toStdString());
    case IMachineFiles::Cleared::Cleared:
        break;
    }
    // The viewer shows exactly what the file now holds.
    Lines lines;
    std::shared_ptr<LogFile> written = m_files.openLog(false);
    if (!written || !written->indexLines(0, lines.starts, lines.end))
        throw std::runtime_error("The cleared log file could not be read back.");
    lines.file = std::move(written);
    result.lines = std::move(lines);
    return result;
}

LogDocument::Change LogDocument::follow(const Shown& shown, const Progress& loading) const
{
    Change change;
    std::shared_ptr<const LogFile> now = m_files.openLog(false);
    if (!now)
        return change;  // gone for a moment (rotation): the lines shown stay
    if (!shown.file || !now->sameFileAs(*shown.file) || now->size() < shown.end) {
        // Cleared or replaced: everything again from the start.
        change.kind = Change::Kind::Reloaded;
        change.failed = !now->indexLines(0, change.lines.starts, change.lines.end, loading);
        change.lines.file = std::move(now);
        return change;
    }
    // The same file: its size as just opened tells whether it grew.
    if (now->size() <= shown.end)
        return change;
    // Only what was appended is indexed; an open last line is indexed again.
    change.from = shown.lastLineComplete || !shown.lastStart ? shown.end : *shown.lastStart;
    if (!shown.file->indexLines(change.from, change.lines.starts, change.lines.end) || change.lines.starts.empty())
        return change;
    change.kind = Change::Kind::Appended;
    change.lines.file = shown.file;
    return change;
}
