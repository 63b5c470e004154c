#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the find bar looks for in a log's lines.
struct LogPattern {
    QString text;
    bool regularExpression = false;
    bool matchCase = false;
    bool operator==(const LogPattern&) const = default;
};

// Read-only access to a log file of any size: counting its lines, finding
// where a line starts counting back from the end, and indexing line starts.
// Lines end in LF; a CR before it belongs to the line end; a last line
// without a line end counts. Nothing holds more than one buffer of text.
// Everything is asked in ranges of bytes and lines, so that the file may be
// on another machine: open() gives one of this machine.
class LogFile {
public:
    // The number of lines above which the viewer offers only the tail.
    static constexpr int TailLines = 2000;

    // Opens a regular file of this machine for reading, never through a
    // link; a link, a folder, a device or a file that cannot be read gives nothing.
    static std::unique_ptr<LogFile> open(const QString& path);
    virtual ~LogFile() = default;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    struct Count {
        qint64 lines = 0;
        qint64 end = 0;  // bytes counted
    };
    using Progress = std::function<bool(qint64 done, qint64 total)>;
    // Counts the lines from the start to the end of the file as it is now.
    // progress(done, total) may stop the count by returning false. Nothing on
    // a read error or when stopped.
    virtual std::optional<Count> countLines(const Progress& progress = {}) const = 0;

    // The offset at which the last `lines` lines before `end` begin; `starts`,
    // if given, receives where each of them begins, found on the way.
    virtual std::optional<qint64> startOfLastLines(qint64 end, qint64 lines, std::vector<qint64>* starts = nullptr) const = 0;

    // Appends the start of every line from `from` (a line start) to the end
    // of the file as it is while reading; `end` receives the bytes indexed.
    // progress(done, total) may stop the indexing by returning false. False
    // on a read error; the lines found before it are kept.
    virtual bool indexLines(qint64 from, std::vector<qint64>& starts, qint64& end, const Progress& progress = {}) const = 0;

    // Reads size bytes at offset; the bytes read, -1 on an error.
    virtual qint64 read(qint64 offset, char* buffer, qint64 size) const = 0;
    virtual qint64 size() const = 0;
    // Which file this is (not merely its name): a log that was rotated is another file.
    virtual QByteArray identity() const = 0;
    // Whether the bytes [from, end) are at hand, so that reading them costs
    // no trip to another machine. What a file does not hold is searched where it lies.
    virtual bool holds(qint64 /*from*/, qint64 /*end*/) const { return true; }
    enum class Matches { All, First, Last };
    // The most lines one search there takes (it sends back their numbers).
    static constexpr qint64 MaxLinesSearchedThere = qint64(1) << 20;
    // The lines among [from, end) (`from` a line start, `lines` lines) that
    // hold a match of `pattern`, numbered from the line at `from`: all, or
    // only the first or the last. Searched on the machine the file lies on;
    // nothing on an error, or for a file that holds its bytes.
    virtual std::optional<std::vector<qint64>> matchingLinesThere(const LogPattern& /*pattern*/, qint64 /*from*/,
                                                                  qint64 /*end*/, qint64 /*lines*/, Matches /*which*/) const
    {
        return std::nullopt;
    }

    bool sameFileAs(const LogFile& other) const
    {
        const QByteArray mine = identity();
        return !mine.isEmpty() && mine == other.identity();
    }

    // The text of the line from start to end, its line end removed (a line
    // that is not valid UTF-8 read as Windows-1252), at most `max` bytes of it.
    static constexpr qint64 MaxLineShown = 32768;
    QString lineText(qint64 start, qint64 end, qint64 max = MaxLineShown) const;
    // At most `max` bytes of the line from start to end, `skip` bytes into it,
    // its line end removed: what a view shows of a long line.
    QByteArray lineBytes(qint64 start, qint64 end, qint64 skip, qint64 max) const;
    // Text of such bytes; cutBefore and cutAfter tell that the bytes may
    // begin or end inside a character.
    static QString decode(QByteArray bytes, bool cutBefore, bool cutAfter);

protected:
    LogFile() = default;
};
