/*
 * Tests LogFile on files written in a temporary folder. Each file is opened through LogFile::open,
 * which refuses anything but a regular file. Line counts and end offsets come from countLines(),
 * line starts from indexLines() given an offset, and the start of the last N lines from
 * startOfLastLines() scanning back from an end. Results are checked against std::count on newlines
 * or against a full forward index, and lines() decodes each indexed range with lineText().
 */
#include "logview/LogFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class LogFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("telvaralog.txt")); }
    // Writes the content over any earlier file and returns whatever open gives, null when it
    // refuses.
    std::unique_ptr<LogFile> withContent(const QByteArray& content)
    {
        QFile f(path());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        return LogFile::open(path());
    }
    static QStringList lines(const LogFile& file, qint64 from = 0)
    {
        std::vector<qint64> starts;
        qint64 end = 0;
        EXPECT_TRUE(file.indexLines(from, starts, end));
        QStringList result;
        for (std::size_t i = 0; i < starts.size(); ++i)
            result << file.lineText(starts[i], i + 1 < starts.size() ? starts[i + 1] : end);
        return result;
    }
};

TEST_F(LogFileTest, CountsAndIndexesLines)
{
    // Each case holds a name, the bytes, the expected count and the decoded lines: CRLF ends are
    // dropped, a lone CR stays inside its line, and bytes that are not UTF-8 are read as
    // Windows-1252.
    const std::tuple<const char*, QByteArray, qint64, QStringList> cases[] = {
        {"empty", "", 0, {}},
        {"one line", "a\n", 1, {"a"}},
        {"no final line end", "a\nb", 2, {"a", "b"}},
        {"empty lines", "\n\n", 2, {"", ""}},
        {"CRLF", "a\r\nb\r\n", 2, {"a", "b"}},
        {"lone CR inside", "a\rb\n", 1, {"a\rb"}},
        {"not UTF-8: Windows-1252", "ok \xFF\xFE\x80\n", 1, {QStringLiteral("ok ÿþ€")}},
        {"UTF-8", "Grüße\n", 1, {QStringLiteral("Grüße")}},
    };
    for (const auto& [name, content, count, expected] : cases) {
        SCOPED_TRACE(name);
        const auto file = withContent(content);
        ASSERT_TRUE(file);
        // An open last line still counts: "a\nb" gives 2. The end is the file's size.
        EXPECT_EQ(file->countLines()->lines, count);
        EXPECT_EQ(file->countLines()->end, content.size());
        EXPECT_EQ(lines(*file), expected);
    }
}

// Large enough for both cores and for the vector counters to wrap many times
// over; every newline counted, whatever its place.
TEST_F(LogFileTest, CountsLargeFilesOnBothCoresAndStopsWhenAsked)
{
    // Over 5 MiB, and odd in size, so it is no multiple of any power of two above one.
    QByteArray content(5 * 1024 * 1024 + 77, 'x');
    quint32 seed = 12345;
    for (qsizetype i = 0; i < content.size(); ++i) {
        // A fixed-seed linear congruential generator, so every run builds the same file, with
        // roughly one byte in seven made a newline.
        seed = seed * 1103515245u + 12345u;
        if ((seed >> 16) % 7 == 0)
            content[i] = '\n';
    }
    content[0] = '\n';
    content[content.size() / 2] = '\n';
    // With no final newline, the expected count is the newlines plus one.
    content.back() = 'x';  // a last line without a line end
    const auto file = withContent(content);
    const auto count = file->countLines();
    ASSERT_TRUE(count);
    EXPECT_EQ(count->lines, qint64(std::count(content.begin(), content.end(), '\n')) + 1);
    EXPECT_EQ(count->end, content.size());

    int calls = 0;
    // The callback allows the first call and stops on the second, so the count returns nothing
    // after exactly two calls; done never passes total.
    EXPECT_FALSE(file->countLines([&](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        return ++calls < 2;
    }));
    EXPECT_EQ(calls, 2);
}

// A tail larger than the windows that the scan back takes at a time, found
// on both cores: the same lines as a forward index finds.
TEST_F(LogFileTest, TheTailOfLongLinesAcrossWindows)
{
    QByteArray content;
    // 3000 lines of 8000 to 8299 bytes each, plus an open line, make 3001 lines.
    for (int i = 0; i < 3000; ++i)
        content += QByteArray(8000 + i % 300, char('a' + i % 26)) + '\n';
    content += "open last line";
    const auto file = withContent(content);
    std::vector<qint64> all;
    qint64 end = 0;
    ASSERT_TRUE(file->indexLines(0, all, end));
    // Asks for one line, part of the file, exactly all 3001 lines and more than exist; the
    // expected tail is the last min(lines, 3001) starts of the forward index.
    for (const qint64 lines : {qint64(1), qint64(2000), qint64(3001), qint64(5000)}) {
        std::vector<qint64> tail;
        const auto start = file->startOfLastLines(end, lines, &tail);
        ASSERT_TRUE(start);
        const std::vector<qint64> expected(all.end() - std::min<qint64>(lines, qint64(all.size())), all.end());
        EXPECT_EQ(tail, expected) << lines;
        EXPECT_EQ(*start, expected.front()) << lines;
    }
}

TEST_F(LogFileTest, FindsTheTailByScanningBack)
{
    QByteArray content;
    for (int i = 1; i <= 2001; ++i)
        content += "line " + QByteArray::number(i) + '\n';
    for (const bool finalLineEnd : {true, false}) {
        const auto file = withContent(finalLineEnd ? content : content.chopped(1));
        const LogFile::Count count = *file->countLines();
        ASSERT_EQ(count.lines, 2001);
        const qint64 start = *file->startOfLastLines(count.end, 2000);
        const QStringList tail = lines(*file, start);
        ASSERT_EQ(tail.size(), 2000);
        EXPECT_EQ(tail.first(), QStringLiteral("line 2"));
        EXPECT_EQ(tail.last(), QStringLiteral("line 2001"));
    }
    const auto file = withContent("a\nb\n");
    EXPECT_EQ(*file->startOfLastLines(4, 2000), 0);  // fewer lines than asked: all of them
    // From end 4 in "a\nb\n", one line back starts at offset 2, the "b".
    EXPECT_EQ(*file->startOfLastLines(4, 1), 2);
}

TEST_F(LogFileTest, LinesAppendedMeanwhileAreIndexedToo)
{
    // The end is taken before "c\n" is appended; the tail found from that old end starts at "b",
    // and indexing from there reads on to the current end, so "c" is included.
    const auto file = withContent("a\nb\n");
    const LogFile::Count count = *file->countLines();
    QFile more(path());
    ASSERT_TRUE(more.open(QIODevice::Append));
    more.write("c\n");
    more.close();
    EXPECT_EQ(lines(*file, *file->startOfLastLines(count.end, 1)), QStringList({"b", "c"}));
}

TEST_F(LogFileTest, OnlyRegularFilesAreRead)
{
    // A missing path, a folder and a device are refused, and so is a link to a device.
    EXPECT_FALSE(LogFile::open(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(LogFile::open(dir.path()));
    EXPECT_FALSE(LogFile::open(QStringLiteral("/dev/zero")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path()));
    EXPECT_FALSE(LogFile::open(path()));
}

TEST_F(LogFileTest, VeryLongLinesAreShownCut)
{
    const QByteArray line(LogFile::MaxLineShown + 100, 'x');
    const auto file = withContent(line + "\nshort\n");
    const QStringList shown = lines(*file);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].size(), LogFile::MaxLineShown);
    EXPECT_EQ(shown[1], QStringLiteral("short"));
}

} // namespace
