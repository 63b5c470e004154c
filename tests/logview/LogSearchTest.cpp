/*
 * Tests the log search on logs written to a temporary file and indexed as the view indexes them.
 * Plain and regular-expression patterns, with and without case, must mark the same lines a
 * line-by-line check would, step to the next or previous hit with wrap-round, and treat non-UTF-8
 * lines as they are shown. IndexedLog writes the content, opens it as a LogFile and fills the line
 * starts and end that every search call takes. ElsewhereLog wraps such a log to stand for one on
 * another machine, so tests can count its reads and trips and feed the search answers it must
 * refuse.
 */
#include "logview/LogSearch.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A log on disk, indexed as the view holds it.
struct IndexedLog {
    // Opens the written file and indexes it from offset 0; a failed open leaves file null, and the
    // check on file stops indexLines from being called through it.
    explicit IndexedLog(const QByteArray& content)
    {
        QFile f(dir.filePath(QStringLiteral("telvaralog.txt")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        file = LogFile::open(f.fileName());
        EXPECT_TRUE(file && file->indexLines(0, starts, end));
    }
    // Declared first, so the directory exists before the body runs and is removed only after file
    // has been destroyed.
    QTemporaryDir dir;
    std::unique_ptr<LogFile> file;
    std::vector<qint64> starts;
    qint64 end = 0;
};

std::vector<qint64> matching(const IndexedLog& log, const LogSearch::Pattern& pattern)
{
    LogSearch search;
    QString error;
    EXPECT_TRUE(search.setPattern(pattern, error)) << error.toStdString();
    std::vector<qint64> lines;
    EXPECT_TRUE(search.matchingLines(*log.file, log.starts, log.end, 0, lines));
    return lines;
}

TEST(LogSearchTest, MatchingLinesAsGrepFindsThem)
{
    const IndexedLog log("alpha start\r\nBeta middle\r\nalpha again alpha\nnothing\r\nlast ALPHA end");
    struct Case {
        const char* name;
        LogSearch::Pattern pattern;
        std::vector<qint64> lines;
    };
    const Case cases[] = {
        {"plain, case", {QStringLiteral("alpha"), false, true}, {0, 2}},
        {"plain, any case", {QStringLiteral("alpha"), false, false}, {0, 2, 4}},
        {"no match", {QStringLiteral("gamma"), false, false}, {}},
        {"last line without a line end", {QStringLiteral("end"), false, true}, {4}},
        {"regex, end of a CRLF line", {QStringLiteral("middle$"), true, true}, {1}},
        {"regex, start of line", {QStringLiteral("^[ab]"), true, false}, {0, 1, 2}},
        {"regex, any case", {QStringLiteral("al+pha\\s+END"), true, false}, {4}},
        {"a match across lines counts for none", {QStringLiteral("start\\s+Beta"), true, true}, {}},
        {"metacharacters are plain in a plain text", {QStringLiteral("a.ain"), false, true}, {}},
        {"empty text matches nothing", {QString(), false, true}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matching(log, c.pattern), c.lines) << c.name;
}

TEST(LogSearchTest, NextAndPreviousWrapRound)
{
    const IndexedLog log("x\nhit\nx\nx\nhit\nx\n");
    LogSearch search;
    QString error;
    ASSERT_TRUE(search.setPattern({QStringLiteral("hit"), false, true}, error));
    EXPECT_EQ(search.findLine(*log.file, log.starts, log.end, -1, true), 1);
    EXPECT_EQ(search.findLine(*log.file, log.starts, log.end, 1, true), 4);
    EXPECT_EQ(search.findLine(*log.file, log.starts, log.end, 4, true), 1);  // round to the start
    EXPECT_EQ(search.findLine(*log.file, log.starts, log.end, 4, false), 1);
    EXPECT_EQ(search.findLine(*log.file, log.starts, log.end, 1, false), 4);  // round to the end
    EXPECT_EQ(search.findLine(*log.file, log.starts, log.end, 3, false), 1);

    ASSERT_TRUE(search.setPattern({QStringLiteral("miss"), false, true}, error));
    // -1 when no line matches in either direction.
    EXPECT_EQ(search.findLine(*log.file, log.starts, log.end, 0, true), -1);
    EXPECT_EQ(search.findLine(*log.file, log.starts, log.end, 0, false), -1);
}

// Many blocks of lines, matches at block edges among them: the same lines as
// a line-by-line check finds; a stop request ends the search.
TEST(LogSearchTest, LargeLogsBlockByBlock)
{
    QByteArray content;
    std::vector<qint64> expected;
    for (int i = 0; i < 120000; ++i) {
        const bool hit = i % 997 == 0 || i == 119999;
        content += "2026-12-12 10:00:00 line " + QByteArray::number(i) + (hit ? " Mail CHECK failed" : " ok") + '\n';
        if (hit)
            expected.push_back(i);
    }
    const IndexedLog log(content);
    // A case-sensitive text, the same text in another case searched without case, and a regular
    // expression with an optional letter must all give the same lines.
    for (const LogSearch::Pattern& pattern : {LogSearch::Pattern{QStringLiteral("CHECK failed"), false, true},
                                              LogSearch::Pattern{QStringLiteral("check FAILED"), false, false},
                                              LogSearch::Pattern{QStringLiteral("CHE?CK\\s+fail"), true, true}})
        EXPECT_EQ(matching(log, pattern), expected) << pattern.text.toStdString();

    LogSearch search;
    QString error;
    ASSERT_TRUE(search.setPattern({QStringLiteral("ok"), false, true}, error));
    std::vector<qint64> lines;
    // The progress callback returns false, which stops the search, and matchingLines then returns
    // false.
    EXPECT_FALSE(search.matchingLines(*log.file, log.starts, log.end, 0, lines, [](qint64, qint64) { return false; }));
}

// A log that lies on another machine: searched there, never read here, a
// bounded block per trip; its answers are checked, not trusted.
class ElsewhereLog final : public LogFile {
public:
    // Forwards each LogFile call to the wrapped local log and counts reads, so a test can show
    // that no bytes were read here.
    explicit ElsewhereLog(const IndexedLog& log) : m_log(log) {}
    // One entry per matchingLinesThere call: the block's start offset, end, line count and which
    // matches were asked for.
    struct Trip {
        qint64 from, end, lines;
        Matches which;
    };
    mutable std::vector<Trip> trips;
    mutable int reads = 0;
    // What holds() answers for every range; true makes the search treat the block as held here and
    // search it locally.
    bool held = false;
    std::function<std::vector<qint64>(std::vector<qint64>)> tamper;  // what a hostile machine answers

    std::optional<Count> countLines(const Progress& progress) const override { return m_log.file->countLines(progress); }
    std::optional<qint64> startOfLastLines(qint64 end, qint64 lines, std::vector<qint64>* starts) const override
    {
        return m_log.file->startOfLastLines(end, lines, starts);
    }
    bool indexLines(qint64 from, std::vector<qint64>& starts, qint64& end, const Progress& progress) const override
    {
        return m_log.file->indexLines(from, starts, end, progress);
    }
    qint64 read(qint64 offset, char* buffer, qint64 size) const override
    {
        ++reads;
        return m_log.file->read(offset, buffer, size);
    }
    qint64 size() const override { return m_log.file->size(); }
    QByteArray identity() const override { return m_log.file->identity(); }
    bool holds(qint64, qint64) const override { return held; }

    std::optional<std::vector<qint64>> matchingLinesThere(const LogPattern& pattern, qint64 from, qint64 end,
                                                          qint64 lines, Matches which) const override
    {
        trips.push_back({from, end, lines, which});
        // The machine there searches its own copy of the lines.
        const auto first = std::lower_bound(m_log.starts.begin(), m_log.starts.end(), from) - m_log.starts.begin();
        LogSearch search;
        QString error;
        EXPECT_TRUE(search.setPattern(pattern, error));
        std::vector<qint64> all, found;
        EXPECT_TRUE(search.matchingLines(*m_log.file, m_log.starts, m_log.end, first, all));
        for (const qint64 line : all)
            if (line < first + lines)
                found.push_back(line - first);
        // For First or Last only the first or last kept match is sent; tamper may then replace the
        // answer.
        if (which != Matches::All && !found.empty())
            found = {which == Matches::First ? found.front() : found.back()};
        return tamper ? tamper(found) : found;
    }

private:
    const IndexedLog& m_log;
};

TEST(LogSearchTest, ALogElsewhereIsSearchedThereInBoundedTrips)
{
    // More lines than one trip takes, matches on both sides of the edge between trips.
    const qint64 lines = LogFile::MaxLinesSearchedThere + 50000;
    const qint64 edge = LogFile::MaxLinesSearchedThere;
    QByteArray content;
    std::vector<qint64> expected;
    for (qint64 i = 0; i < lines; ++i) {
        const bool hit = i == 0 || i % 100003 == 7 || i == edge - 1 || i == edge || i == lines - 1;
        content += hit ? "a hit\n" : "x\n";
        if (hit)
            expected.push_back(i);
    }
    const IndexedLog log(content);
    ElsewhereLog there(log);
    LogSearch search;
    QString error;
    // "HIT" searched without case matches each "a hit" line.
    ASSERT_TRUE(search.setPattern({QStringLiteral("HIT"), false, false}, error));

    std::vector<qint64> found;
    ASSERT_TRUE(search.matchingLines(there, log.starts, log.end, 0, found));
    EXPECT_EQ(found, expected);
    // Exactly two trips, none over the limit, and no bytes read here.
    EXPECT_EQ(there.trips.size(), 2u);
    for (const auto& trip : there.trips)
        EXPECT_LE(trip.lines, LogFile::MaxLinesSearchedThere);
    EXPECT_EQ(there.reads, 0) << "the log's bytes were read here";

    // Next and previous, round the end, in the trips' order.
    const struct {
        qint64 from;
        bool forward;
        qint64 line;
    } steps[] = {{edge - 1, true, edge}, {edge, true, lines - 1}, {lines - 1, true, 0},
                 {edge, false, edge - 1}, {0, false, lines - 1}, {5, false, 0}};
    for (const auto& step : steps) {
        there.trips.clear();
        EXPECT_EQ(search.findLine(there, log.starts, log.end, step.from, step.forward), step.line)
            << step.from << (step.forward ? " forward" : " backward");
        // A step may cross the edge and wrap round into the block it started in, so up to three
        // trips; each asks only for the first or last match.
        EXPECT_LE(there.trips.size(), 3u);
        for (const auto& trip : there.trips)
            EXPECT_NE(trip.which, LogFile::Matches::All) << "sent every match for one";
    }

    // Answers that are not lines of the block asked for end the search.
    const std::function<std::vector<qint64>(std::vector<qint64>)> hostile[] = {
        [](std::vector<qint64>) { return std::vector<qint64>{LogFile::MaxLinesSearchedThere}; },
        [](std::vector<qint64>) { return std::vector<qint64>{-1}; },
        [](std::vector<qint64>) { return std::vector<qint64>{5, 5}; },
        [](std::vector<qint64>) { return std::vector<qint64>{9, 3}; },
    };
    // Each scripted answer is impossible for the block asked: an index equal to the block's line
    // limit, a negative one, a repeat, and a descending pair. Each must fail both the full search
    // and a single step.
    for (const auto& answer : hostile) {
        there.tamper = answer;
        found.clear();
        EXPECT_FALSE(search.matchingLines(there, log.starts, log.end, 0, found));
        EXPECT_FALSE(search.findLine(there, log.starts, log.end, 0, true)) << "a failure taken for no match";
    }

    // What is held here is searched here.
    there.tamper = {};
    // With the block held here the search runs locally, finds the same lines and makes no trip.
    there.held = true;
    there.trips.clear();
    found.clear();
    ASSERT_TRUE(search.matchingLines(there, log.starts, log.end, 0, found));
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(there.trips.empty());
}

TEST(LogSearchTest, HighlightsAndBadPatterns)
{
    LogSearch search;
    QString error;
    ASSERT_TRUE(search.setPattern({QStringLiteral("ab"), false, false}, error));
    using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;
    // Ranges are byte offsets, start inclusive and end exclusive; "Ab" at index 1 gives {1, 3}.
    EXPECT_EQ(search.matchesIn("xAbyab"), (Ranges{{1, 3}, {4, 6}}));
    ASSERT_TRUE(search.setPattern({QStringLiteral("ü+"), true, true}, error));
    EXPECT_EQ(search.matchesIn("aüüb"), (Ranges{{1, 5}}));  // bytes of UTF-8

    // An invalid regular expression is refused with an error text, and the search is left empty
    // instead of keeping the earlier pattern.
    EXPECT_FALSE(search.setPattern({QStringLiteral("(unclosed"), true, true}, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(search.isEmpty());
}

// A line that is not UTF-8 is shown as Windows-1252 and found as it is
// shown: "ü" finds its 0xFC, a regular expression sees its characters.
TEST(LogSearchTest, Windows1252LinesAreSearchedAsShown)
{
    const IndexedLog log("Gr\xFC\xDF" "e aus M\xFCnchen\nGrüße in UTF-8\nplain ASCII\r\nFEHLER: \xC4nderung\n");
    struct Case {
        const char* name;
        LogSearch::Pattern pattern;
        std::vector<qint64> lines;
    };
    const Case cases[] = {
        {"a letter in both encodings", {QStringLiteral("ü"), false, true}, {0, 1}},
        {"any case", {QStringLiteral("änderung"), false, false}, {3}},
        {"a regular expression over the characters", {QStringLiteral("^Gr.{2}e "), true, true}, {0, 1}},
        {"ASCII text in a Windows-1252 line", {QStringLiteral("aus m"), false, false}, {0}},
        {"no match in the bytes' other reading", {QStringLiteral("Ã¼"), false, true}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matching(log, c.pattern), c.lines) << c.name;

    LogSearch search;
    QString error;
    ASSERT_TRUE(search.setPattern({QStringLiteral("ü"), false, true}, error));
    // Offsets are bytes of the raw line: the letter is one byte in the Windows-1252 line and two
    // in the UTF-8 one.
    EXPECT_EQ(search.firstMatchInLine("Gr\xFC\xDF" "e"), std::make_optional(std::pair<qsizetype, qsizetype>(2, 3)));
    EXPECT_EQ(search.firstMatchInLine("Grüße"), std::make_optional(std::pair<qsizetype, qsizetype>(2, 4)));
    EXPECT_EQ(search.firstMatchInLine("Gruss"), std::nullopt);

    // Text that isUtf8 must accept: empty, ASCII, four-byte sequences, and a multi-byte character
    // after 16 ASCII bytes.
    for (const char* text : {"", "plain", "Grüße", "\xF0\x9F\x98\x80 emoji", "0123456789abcdef€"})
        EXPECT_TRUE(LogSearch::isUtf8(text, std::strlen(text))) << text;
    // Text it must reject: a lone high byte, a cut-off sequence, and the overlong, surrogate and
    // too-high forms the strings name; the last puts the bad byte after 16 ASCII ones.
    for (const char* text : {"\xFC", "ab\xC3", "\xC0\xAF overlong", "\xED\xA0\x80 surrogate", "\xF4\x90\x80\x80 too high",
                             "0123456789abcdef\xFC"})
        EXPECT_FALSE(LogSearch::isUtf8(text, std::strlen(text))) << text;
}

} // namespace
