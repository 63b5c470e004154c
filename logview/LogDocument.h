#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IMachineFiles;
class LogFile;

// The service's log as the viewer shows it: what Refresh loads, what Clear
// leaves, and what changed while the viewer follows. Knows no window: the
// progress, the tail question and Stop arrive through callbacks. The file is
// reached through the machine's files and asked only for ranges of bytes and
// lines, so that it may be on another machine.
class LogDocument {
public:
    explicit LogDocument(IMachineFiles& files) : m_files(files) {}

    // Lines shown: the file, where each line starts, and the bytes indexed.
    struct Lines {
        std::shared_ptr<const LogFile> file;
        std::vector<qint64> starts;
        qint64 end = 0;
    };
    // done/total of a long step; false stops it.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    struct Load {
        std::optional<Lines> lines;  // nothing when stopped or failed early
        bool failed = false;         // to be reported; the lines (if any) are those read before
        QString reason;              // the system's reason and the file, when known
    };
    struct LoadCallbacks {
        Progress counting;
        // Asked when the log holds more than TailLines lines: true for the tail only.
        std::function<bool(qint64 lines)> onlyTail;
        Progress loading;
    };
    // Counts first, so that a long log can be limited to its tail before any
    // line is read; a missing log is created with its first line.
    Load load(const LoadCallbacks& callbacks) const;

    // Empties the log in place and writes `line`; the lines it then holds.
    // Nothing (with the reason) when it could not be emptied; an error that
    // comes after emptying is thrown.
    struct Clear {
        std::optional<Lines> lines;
        QString reason;
    };
    Clear clear(const QByteArray& line) const;

    // What the viewer shows now, for follow().
    struct Shown {
        std::shared_ptr<const LogFile> file;
        qint64 end = 0;
        bool lastLineComplete = true;
        std::optional<qint64> lastStart;  // where the last line shown starts
    };
    struct Change {
        enum class Kind {
            None,      // nothing new, or the log is gone for a moment (rotation): the lines shown stay
            Reloaded,  // replaced or truncated: `lines` holds everything again
            Appended,  // `lines` holds the lines from `from` on (an open last line again)
        } kind = Kind::None;
        Lines lines;
        qint64 from = 0;
        bool failed = false;  // reloaded, but not to the end
    };
    Change follow(const Shown& shown, const Progress& loading = {}) const;

private:
    IMachineFiles& m_files;
};
