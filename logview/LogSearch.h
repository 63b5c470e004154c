#pragma once

#include "logview/LogFile.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Finds the lines of a log that hold a text or a regular expression, as
// grep does: a line matches when a match lies within it. Works on the file's
// bytes (the pattern in UTF-8), a large block at a time, never line by line:
// a plain, case-sensitive text is found with memmem, everything else with
// PCRE2 and its JIT, the engine behind QRegularExpression, here without
// converting the log to UTF-16 first. A line that is not UTF-8 is shown as
// Windows-1252, and searched as it is shown: decoded, then matched in UTF-8.
class LogSearch {
public:
    using Pattern = LogPattern;

    LogSearch();
    ~LogSearch();
    LogSearch(const LogSearch&) = delete;
    LogSearch& operator=(const LogSearch&) = delete;

    // Takes a new pattern; false with the reason when it does not compile.
    // An empty text matches nothing.
    bool setPattern(const Pattern& pattern, QString& error);
    const Pattern& pattern() const { return m_pattern; }
    bool isEmpty() const { return m_pattern.text.isEmpty(); }

    // Whether one line's bytes (its line end left out) hold a match.
    bool lineMatches(const char* data, std::size_t size) const;
    // The matches within the bytes, as [begin, end) offsets, for highlighting.
    std::vector<std::pair<qsizetype, qsizetype>> matchesIn(const QByteArray& bytes) const;
    // The first match in one whole line's bytes, as [begin, end) offsets of
    // those bytes; a line that is not UTF-8 is searched as Windows-1252 text.
    std::optional<std::pair<qsizetype, qsizetype>> firstMatchInLine(const QByteArray& line) const;

    // Whether the bytes are UTF-8 (else a line of them is shown as Windows-1252).
    static bool isUtf8(const char* data, std::size_t size);

    // progress(done, total) in bytes; returning false stops the search.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // The lines of [firstLine, starts.size()) that match, as line numbers,
    // appended to `lines`. False when stopped or on a read error.
    bool matchingLines(const LogFile& file, const std::vector<qint64>& starts, qint64 end, qint64 firstLine,
                       std::vector<qint64>& lines, const Progress& progress = {}) const;

    // The first matching line after `line` (forward) or before it (backward),
    // wrapping round at the end; -1 when none matches, nothing when stopped
    // or when the log could not be read.
    std::optional<qint64> findLine(const LogFile& file, const std::vector<qint64>& starts, qint64 end, qint64 line, bool forward,
                    const Progress& progress = {}) const;

private:
    struct Compiled;
    // Matching lines among [first, last), in order; stops at the first when
    // `which` is First, and may leave out all but the last when it is Last.
    bool scan(const LogFile& file, const std::vector<qint64>& starts, qint64 end, qint64 first, qint64 last,
              LogFile::Matches which, std::vector<qint64>& lines, const Progress& progress, qint64 done,
              qint64 total) const;
    // The same, for lines the file does not hold: searched where it lies, a large block per trip.
    bool scanThere(const LogFile& file, const std::vector<qint64>& starts, qint64 end, qint64 first, qint64 last,
                   LogFile::Matches which, std::vector<qint64>& lines, const Progress& progress, qint64 done,
                   qint64 total) const;
    // The offset of the next match in [from, size) of the block, or -1.
    qsizetype nextMatch(const char* block, std::size_t size, std::size_t from, std::size_t& matchEnd) const;
    // Whether one line holds a match, searched as it is shown.
    bool lineHoldsMatch(const char* data, std::size_t size) const;

    Pattern m_pattern;
    QByteArray m_literal;  // the text in UTF-8, for memmem
    // Whether a Windows-1252 line can match otherwise than its bytes do: an
    // ASCII text matches the same bytes either way, anything else may not.
    bool m_decodeLegacy = false;
    std::unique_ptr<Compiled> m_compiled;
};
