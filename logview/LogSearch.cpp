/*
 * Finds which lines of a log hold a pattern by searching the log's raw bytes. setPattern picks the
 * engine: a case-sensitive plain text is found with memmem on its UTF-8 bytes, and anything else
 * is compiled once into a PCRE2 program held in Compiled; nextMatch hides that choice from every
 * other method. scan reads whole lines a block at a time through LogFile and maps each match back
 * to its line with a binary search over starts; a block that is not UTF-8 falls back to searching
 * line by line. Ranges the file does not hold go to scanThere, which has LogFile search them where
 * they lie and calls scan for any trip it holds after all. matchingLines and findLine are the
 * entry points, and while the pattern is empty they find nothing.
 */
#include "logview/LogSearch.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "text/TextUtil.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Owns the compiled program and its match block; the destructor frees both, and both may still be
// null when a failed compile drops the struct, which PCRE2's free functions accept.
struct LogSearch::Compiled {
    pcre2_code* code = nullptr;
    // One match block reused by every nextMatch call and sized from the pattern; only its first
    // offset pair, the whole match, is read.
    pcre2_match_data* match = nullptr;
    ~Compiled()
    {
        pcre2_match_data_free(match);
        pcre2_code_free(code);
    }
};

namespace {

// Blocks of whole lines of about this size are read and searched at once.
constexpr qint64 kBlock = 1 << 20;
// Lines that lie on another machine are searched there, at most this many
// bytes and lines a trip: one trip for most logs, and a stop between trips.
constexpr qint64 kThereBlock = qint64(32) << 20;
constexpr qint64 kThereLines = LogFile::MaxLinesSearchedThere;

// Where a line ends: where the next one starts, or at the end of the lines.
qint64 endOfLine(const std::vector<qint64>& starts, qint64 end, qint64 line)
{
    return line + 1 < qint64(starts.size()) ? starts[std::size_t(line + 1)] : end;
}

// A line that is not UTF-8, as it is shown (Windows-1252), in UTF-8.
QByteArray shownAsUtf8(const char* data, std::size_t size)
{
    // fromRawData does not copy, so the bytes only need to live for this call; the decoded result
    // is a new array.
    return fromWindows1252(QByteArray::fromRawData(data, qsizetype(size))).toUtf8();
}

// The Windows-1252 line's byte offset of an offset in its UTF-8 form: one byte a character.
qsizetype legacyOffset(const QByteArray& utf8, qsizetype offset)
{
    // For example, the Windows-1252 bytes "caf\xE9 x" become the UTF-8 "café x"; a match starting
    // at UTF-8 offset 5 covers "café", 4 characters, so it starts at byte 4 of the line.
    return QString::fromUtf8(utf8.constData(), offset).size();
}

} // namespace

bool LogSearch::isUtf8(const char* data, std::size_t size)
{
    // As Qt's decoder takes it: no overlong forms, surrogates or values above U+10FFFF.
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    // An empty input is UTF-8.
    std::size_t i = 0;
    while (i < size) {
        while (i + 8 <= size) {  // ASCII, eight bytes at a time
            std::uint64_t word;
            // memcpy reads the eight bytes without an unaligned load; the mask tests the top bit
            // of each of them.
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t least = 0;
        // A lead byte 110xxxxx starts two bytes, 1110xxxx three and 11110xxx four; a stray
        // continuation byte (10xxxxxx) or a byte from 0xF8 up returns false in the else branch.
        if ((c & 0xE0) == 0xC0)
            length = 2, least = 0x80;
        else if ((c & 0xF0) == 0xE0)
            length = 3, least = 0x800;
        else if ((c & 0xF8) == 0xF0)
            length = 4, least = 0x10000;
        else
            return false;
        // A sequence cut off by the end of the data is rejected, so a line that ends mid-character
        // is not UTF-8.
        if (i + length > size)
            return false;
        // 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        std::uint32_t code = c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // The smallest value for each length rejects overlong forms: C0 80 decodes to 0, below
        // 0x80. Lead bytes F5 to F7 pass the mask but decode above 0x10FFFF and fail here.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

LogSearch::LogSearch() = default;
LogSearch::~LogSearch() = default;

bool LogSearch::setPattern(const Pattern& pattern, QString& error)
{
    // Stored first so that every return leaves the object on the new pattern or, on failure, on an
    // empty one.
    m_pattern = pattern;
    // The same bytes serve as memmem's needle and as the PCRE2 source.
    m_literal = pattern.text.toUtf8();
    // The old program goes at once: nextMatch uses memmem whenever m_compiled is null, so the
    // memmem and empty cases need it gone.
    m_compiled.reset();
    // A regular expression can match characters of any width (\w, ., a range), so it always needs
    // the decoded text; a literal needs it only when it holds a non-ASCII byte.
    m_decodeLegacy = pattern.regularExpression
                     || std::any_of(m_literal.begin(), m_literal.end(), [](char c) { return quint8(c) >= 0x80; });
    if (pattern.text.isEmpty() || (!pattern.regularExpression && pattern.matchCase))
        return true;  // nothing to compile: memmem does it

    // PCRE2_MATCH_INVALID_UTF lets the program run over blocks that are not valid UTF-8 without
    // failing; invalid bytes just never match.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    // MULTILINE lets ^ and $ match at each line within a block; a caseless literal is compiled
    // with PCRE2_LITERAL so its metacharacters mean themselves.
    options |= pattern.regularExpression ? PCRE2_MULTILINE : PCRE2_LITERAL;
    if (!pattern.matchCase)
        options |= PCRE2_CASELESS;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);  // "$" also before CR LF
    int code = 0;
    PCRE2_SIZE offset = 0;
    auto compiled = std::make_unique<Compiled>();
    // The length is passed, so the pattern need not be NUL-terminated and a NUL in it is kept.
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_literal.constData()), PCRE2_SIZE(m_literal.size()),
                                   options, &code, &offset, context);
    pcre2_compile_context_free(context);
    if (!compiled->code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(code, message, sizeof message);
        // offset is the byte offset in the UTF-8 pattern where compiling stopped.
        error = QStringLiteral("%1 (at %2)").arg(QString::fromUtf8(reinterpret_cast<const char*>(message))).arg(offset);
        // Emptied so that isEmpty holds and every search finds nothing, instead of going on with
        // the old pattern.
        m_pattern = {};
        m_literal.clear();
        m_decodeLegacy = false;
        return false;
    }
    pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);  // without JIT it still works, slower
    compiled->match = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
    m_compiled = std::move(compiled);
    return true;
}

qsizetype LogSearch::nextMatch(const char* block, std::size_t size, std::size_t from, std::size_t& matchEnd) const
{
    if (!m_compiled) {
        // memmem returns the leftmost occurrence at or after from; from must not exceed size, as
        // size - from is unsigned. The needle is never empty here, since callers check isEmpty
        // first.
        const void* found = memmem(block + from, size - from, m_literal.constData(), std::size_t(m_literal.size()));
        if (!found)
            return -1;
        const auto at = static_cast<const char*>(found) - block;
        matchEnd = std::size_t(at + m_literal.size());
        return at;
    }
    // The start offset is passed instead of moving the pointer, so ^, \b and lookbehind still see
    // the bytes before from.
    const int rc = pcre2_match(m_compiled->code, reinterpret_cast<PCRE2_SPTR>(block), size, from, 0,
                               m_compiled->match, nullptr);
    // A failed match and a matching error alike give -1.
    if (rc < 0)
        return -1;
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(m_compiled->match);
    matchEnd = vector[1];
    return qsizetype(vector[0]);
}

bool LogSearch::lineMatches(const char* data, std::size_t size) const
{
    if (isEmpty())
        return false;
    std::size_t end = 0;
    // Only the given bytes are searched, so no match can run into the next line; scan uses this to
    // recheck a match that crossed a line end.
    return nextMatch(data, size, 0, end) >= 0;
}

bool LogSearch::lineHoldsMatch(const char* data, std::size_t size) const
{
    // The bytes are searched as they are when the pattern is an ASCII literal, whose bytes match
    // the same either way, or when the line is UTF-8 anyway.
    if (!m_decodeLegacy || isUtf8(data, size))
        return lineMatches(data, size);
    const QByteArray shown = shownAsUtf8(data, size);
    return lineMatches(shown.constData(), std::size_t(shown.size()));
}

std::optional<std::pair<qsizetype, qsizetype>> LogSearch::firstMatchInLine(const QByteArray& line) const
{
    if (isEmpty())
        return std::nullopt;
    // Decided for each line, unlike m_decodeLegacy, because the offsets must point into the line's
    // own bytes.
    const bool legacy = !isUtf8(line.constData(), std::size_t(line.size()));
    const QByteArray shown = legacy ? shownAsUtf8(line.constData(), std::size_t(line.size())) : line;
    std::size_t end = 0;
    const qsizetype at = nextMatch(shown.constData(), std::size_t(shown.size()), 0, end);
    if (at < 0)
        return std::nullopt;
    if (!legacy)
        return std::pair(at, qsizetype(end));
    // Both ends are mapped back to Windows-1252 byte offsets; see legacyOffset.
    return std::pair(legacyOffset(shown, at), legacyOffset(shown, qsizetype(end)));
}

std::vector<std::pair<qsizetype, qsizetype>> LogSearch::matchesIn(const QByteArray& bytes) const
{
    std::vector<std::pair<qsizetype, qsizetype>> found;
    if (isEmpty())
        return found;
    std::size_t from = 0;
    // <= rather than < lets an empty match at the very end be found, as "$" gives.
    while (from <= std::size_t(bytes.size())) {
        std::size_t end = 0;
        const qsizetype at = nextMatch(bytes.constData(), std::size_t(bytes.size()), from, end);
        if (at < 0)
            break;
        found.emplace_back(at, qsizetype(end));
        // For example, "x*" on "ab" finds empty matches at 0, 1 and 2, then from becomes 3 and the
        // loop ends. A memmem match is never empty, so it always moves on to its end.
        from = end > std::size_t(at) ? end : std::size_t(at) + 1;  // an empty match moves on by one
    }
    return found;
}

bool LogSearch::scanThere(const LogFile& file, const std::vector<qint64>& starts, qint64 end, qint64 first,
                          qint64 last, LogFile::Matches which, std::vector<qint64>& lines, const Progress& progress,
                          qint64 done, qint64 total) const
{
    auto lineEnd = [&](qint64 line) { return endOfLine(starts, end, line); };
    for (qint64 a = first; a < last;) {
        // The most whole lines that fit a trip (at least one, however long).
        const qint64 base = starts[std::size_t(a)];
        // A trip takes at most kThereLines lines; when those lines span more than kThereBlock
        // bytes, the last line that still ends within that many bytes ends the trip.
        const qint64 cap = std::min(last, a + kThereLines);
        qint64 b = cap;
        if (lineEnd(cap - 1) - base > kThereBlock) {
            const auto beyond = std::upper_bound(starts.begin() + a + 1, starts.begin() + cap, base + kThereBlock);
            // At least one line, so a single line longer than a trip still moves the loop on.
            b = std::max<qint64>(a + 1, beyond - starts.begin() - 1);
        }
        const qint64 to = lineEnd(b - 1);
        const std::size_t before = lines.size();
        // A trip whose bytes the file now holds is read here; scan then finds them held and does
        // not come back to scanThere.
        if (file.holds(base, to)) {
            if (!scan(file, starts, end, a, b, which, lines, progress, done, total))
                return false;
        } else {
            // The lines come back numbered from the trip's first line, a.
            const auto found = file.matchingLinesThere(m_pattern, base, to, b - a, which);
            if (!found)
                return false;
            qint64 previous = -1;
            for (const qint64 line : *found) {
                if (line <= previous || line >= b - a)  // not lines of this block: the log changed under us
                    return false;
                previous = line;
                lines.push_back(a + line);
            }
        }
        // In First mode the first trip that finds anything ends the search, and its lowest line is
        // the first match.
        if (which == LogFile::Matches::First && lines.size() > before)
            return true;
        // done counts bytes and goes on from the caller's value, so nested scans report against
        // the same total.
        done += to - base;
        if (progress && !progress(done, total))
            return false;
        a = b;
    }
    return true;
}

bool LogSearch::scan(const LogFile& file, const std::vector<qint64>& starts, qint64 end, qint64 first, qint64 last,
                     LogFile::Matches which, std::vector<qint64>& lines, const Progress& progress, qint64 done,
                     qint64 total) const
{
    auto lineEnd = [&](qint64 line) { return endOfLine(starts, end, line); };
    // When the file does not hold the whole range, the whole range goes to scanThere; an empty
    // range falls through and finds nothing.
    if (first < last && !file.holds(starts[std::size_t(first)], lineEnd(last - 1)))
        return scanThere(file, starts, end, first, last, which, lines, progress, done, total);
    const bool firstOnly = which == LogFile::Matches::First;
    // One buffer for every block; resize keeps its capacity, so blocks of similar size are not
    // allocated again.
    QByteArray block;
    for (qint64 a = first; a < last;) {
        // Whole lines, about a block's worth (at least one line, however long).
        const qint64 base = starts[std::size_t(a)];
        const auto limit = std::upper_bound(starts.begin() + a + 1, starts.begin() + last, base + kBlock);
        const qint64 b = std::max<qint64>(a + 1, limit - starts.begin() - 1);
        const qint64 bytes = lineEnd(b - 1) - base;
        block.resize(bytes);
        // A short read means the file could not be read or has shrunk; the search fails rather
        // than matching stale bytes.
        if (file.read(base, block.data(), bytes) != bytes)
            return false;

        // One line that is not UTF-8 sends the whole block down this path; lineHoldsMatch then
        // decodes only that line and searches UTF-8 lines as they are.
        if (m_decodeLegacy && !isUtf8(block.constData(), std::size_t(bytes))) {
            // A block with Windows-1252 lines: each line searched as it is shown.
            for (qint64 line = a; line < b; ++line) {
                const qint64 lineStart = starts[std::size_t(line)] - base;
                qint64 text = lineEnd(line) - base;
                // The LF then the CR are dropped, so "abc\r\n" is searched as "abc" and $ matches
                // right after the c.
                if (text > lineStart && block[text - 1] == '\n')
                    --text;
                if (text > lineStart && block[text - 1] == '\r')
                    --text;
                if (lineHoldsMatch(block.constData() + lineStart, std::size_t(text - lineStart))) {
                    lines.push_back(line);
                    if (firstOnly)
                        return true;
                }
            }
            done += bytes;
            if (progress && !progress(done, total))
                return false;
            a = b;
            continue;
        }

        std::size_t from = 0;
        while (from < std::size_t(bytes)) {
            std::size_t matchEnd = 0;
            const qsizetype at = nextMatch(block.constData(), std::size_t(bytes), from, matchEnd);
            if (at < 0)
                break;
            // The line that holds the match's start.
            const qint64 line = std::upper_bound(starts.begin() + a, starts.begin() + b, base + at) - starts.begin() - 1;
            const qint64 lineStart = starts[std::size_t(line)] - base;
            qint64 stop = lineEnd(line) - base;
            qint64 text = stop;  // the line without its line end
            if (text > lineStart && block[text - 1] == '\n')
                --text;
            if (text > lineStart && block[text - 1] == '\r')
                --text;
            // A match that runs past the line's end (over its line end) counts
            // only if the line alone holds one.
            if (qint64(matchEnd) <= text || lineMatches(block.constData() + lineStart, std::size_t(text - lineStart))) {
                lines.push_back(line);
                if (firstOnly)
                    return true;
            }
            // The search goes on from the next line, so a line with several matches is reported
            // once, and the recheck above has already searched the rest of this one.
            from = std::size_t(stop);
        }
        done += bytes;
        if (progress && !progress(done, total))
            return false;
        a = b;
    }
    return true;
}

bool LogSearch::matchingLines(const LogFile& file, const std::vector<qint64>& starts, qint64 end, qint64 firstLine,
                              std::vector<qint64>& lines, const Progress& progress) const
{
    if (isEmpty() || firstLine >= qint64(starts.size()))
        return true;
    // Progress runs over the bytes from firstLine's start to the end of the lines.
    const qint64 total = end - starts[std::size_t(firstLine)];
    return scan(file, starts, end, firstLine, qint64(starts.size()), LogFile::Matches::All, lines, progress, 0, total);
}

std::optional<qint64> LogSearch::findLine(const LogFile& file, const std::vector<qint64>& starts, qint64 end, qint64 line,
                           bool forward, const Progress& progress) const
{
    const qint64 count = qint64(starts.size());
    if (isEmpty() || count == 0)
        return -1;
    std::vector<qint64> found;
    if (forward) {
        // From the next line to the end, then from the start round to this one.
        const qint64 next = std::clamp<qint64>(line + 1, 0, count);
        // Progress is given against end, the whole log, and each scan starts counting again from
        // zero.
        if (!scan(file, starts, end, next, count, LogFile::Matches::First, found, progress, 0, end))
            return std::nullopt;
        // The wrapped range takes in the current line itself, so a lone matching line is found
        // again.
        if (found.empty()
            && !scan(file, starts, end, 0, std::min(next, count), LogFile::Matches::First, found, progress, 0, end))
            return std::nullopt;
        return found.empty() ? -1 : found.front();
    }
    // Backward: block by block towards the start, the last match of the first block that has one.
    const qint64 block = file.holds(starts.front(), end) ? kBlock : kThereBlock;
    const qint64 before = std::clamp<qint64>(line, 0, count);
    // First the lines before the current one; then, wrapping, from the end back down to the
    // current line itself.
    for (const auto& [from, to] : {std::pair(qint64(0), before), std::pair(before, count)}) {
        for (qint64 b = to; b > from;) {
            const auto limit = std::lower_bound(starts.begin() + std::max(from, b - kThereLines), starts.begin() + b,
                                                (b < count ? starts[std::size_t(b)] : end) - block);
            // At least one line, so a line longer than the block still moves the loop back.
            const qint64 a = std::min<qint64>(b - 1, limit - starts.begin());
            found.clear();
            if (!scan(file, starts, end, a, b, LogFile::Matches::Last, found, progress, 0, end))
                return std::nullopt;
            // The last match in the block is the one nearest to where the search started.
            if (!found.empty())
                return found.back();
            b = a;
        }
    }
    return -1;
}
