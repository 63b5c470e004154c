#include "logview/LogSearch.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// A log on disk, indexed as the view holds it.
struct IndexedLog {
    explicit IndexedLog(const QByteArray& content)
    {
        QFile f(dir.filePath(QStringLiteral("telvaralog.txt")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        file = LogFile::open(f.fileName());
        EXPECT_TRUE(file && file->indexLines(0, starts, end));
    }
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
    for (const LogSearch::Pattern& pattern : {LogSearch::Pattern{QStringLiteral("CHECK failed"), false, true},
                                              LogSearch::Pattern{QStringLiteral("check FAILED"), false, false},
                                              LogSearch::Pattern{QStringLiteral("CHE?CK\\s+fail"), true, true}})
        EXPECT_EQ(matching(log, pattern), expected) << pattern.text.toStdString();

    LogSearch search;
    QString error;
    ASSERT_TRUE(search.setPattern({QStringLiteral("ok"), false, true}, error));
    std::vector<qint64> lines;
    EXPECT_FALSE(search.matchingLines(*log.file, log.starts, log.end, 0, lines, [](qint64, qint64) { return false; }));
}

TEST(LogSearchTest, HighlightsAndBadPatterns)
{
    LogSearch search;
    QString error;
    ASSERT_TRUE(search.setPattern({QStringLiteral("ab"), false, false}, error));
    using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;
    EXPECT_EQ(search.matchesIn("xAbyab"), (Ranges{{1, 3}, {4, 6}}));
    ASSERT_TRUE(search.setPattern({QStringLiteral("ü+"), true, true}, error));
    EXPECT_EQ(search.matchesIn("aüüb"), (Ranges{{1, 5}}));  // bytes of UTF-8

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
    EXPECT_EQ(search.firstMatchInLine("Gr\xFC\xDF" "e"), std::make_optional(std::pair<qsizetype, qsizetype>(2, 3)));
    EXPECT_EQ(search.firstMatchInLine("Grüße"), std::make_optional(std::pair<qsizetype, qsizetype>(2, 4)));
    EXPECT_EQ(search.firstMatchInLine("Gruss"), std::nullopt);

    for (const char* text : {"", "plain", "Grüße", "\xF0\x9F\x98\x80 emoji", "0123456789abcdef€"})
        EXPECT_TRUE(LogSearch::isUtf8(text, std::strlen(text))) << text;
    for (const char* text : {"\xFC", "ab\xC3", "\xC0\xAF overlong", "\xED\xA0\x80 surrogate", "\xF4\x90\x80\x80 too high",
                             "0123456789abcdef\xFC"})
        EXPECT_FALSE(LogSearch::isUtf8(text, std::strlen(text))) << text;
}

} // namespace
