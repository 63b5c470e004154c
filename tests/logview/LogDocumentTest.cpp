/*
 * Exercises LogDocument on a LocalMachineFiles whose folder is a temporary directory. load()
 * counts the lines, may offer only the tail, creates a missing log and refuses links, folders and
 * an unset folder. follow() compares the file with what was last shown and reports nothing,
 * appended lines or a reload. clear() rewrites the log with one line unless it is a link.
 * loadedAll() builds the Shown state follow() needs, and texts() turns any returned Lines into
 * strings.
 */
#include "logview/LogDocument.h"

#include "logview/LogFile.h"
#include "machine/MachineFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The log document on a folder of its own, without a window.
class LogDocumentTest : public ::testing::Test {
public:  // the cases below change the folder through it
    void SetUp() override { files.setFolder(dir.path() + QLatin1Char('/')); }

    QString path() const { return files.logPath(); }
    // Truncates by default; cases pass Append to add to the end of the current log.
    void write(const QByteArray& content, QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(mode));
        ASSERT_EQ(f.write(content), content.size());
    }
    // Each line runs from its start to the next line's start, the last one to lines.end: for
    // "a\nb\n" the starts are {0, 2} and end is 4, giving the ranges [0,2) and [2,4), shown as "a"
    // and "b".
    static QStringList texts(const LogDocument::Lines& lines)
    {
        QStringList result;
        for (std::size_t i = 0; i < lines.starts.size(); ++i)
            result << lines.file->lineText(lines.starts[i], i + 1 < lines.starts.size() ? lines.starts[i + 1] : lines.end);
        return result;
    }
    // What a viewer would show after loading all of the log now.
    LogDocument::Shown loadedAll()
    {
        LogDocument::LoadCallbacks callbacks;
        // Declining the tail makes the whole log load, however long it is.
        callbacks.onlyTail = [](qint64) { return false; };
        LogDocument::Load load = document.load(callbacks);
        EXPECT_TRUE(load.lines && !load.failed);
        LogDocument::Shown shown{load.lines->file, load.lines->end, true, std::nullopt};
        // lastStart stays empty for an empty log.
        if (!load.lines->starts.empty())
            shown.lastStart = load.lines->starts.back();
        char last = '\n';
        // The last line is complete when the log is empty or its last byte is a newline; for
        // "a\nb" the byte before end is 'b', so the line stays open and appended text joins it, as
        // in the "bc" case.
        shown.lastLineComplete = shown.end == 0 || (shown.file->read(shown.end - 1, &last, 1) == 1 && last == '\n');
        return shown;
    }

    QTemporaryDir dir;
    LocalMachineFiles files;
    LogDocument document{files};
};

TEST_F(LogDocumentTest, FollowDecidesBetweenAppendedReplacedAndGone)
{
    using Kind = LogDocument::Change::Kind;
    struct Case {
        const char* name;
        QByteArray before;
        std::function<void(LogDocumentTest&)> change;
        Kind kind;
        qint64 from;             // where the appended lines start
        QStringList lines;       // the lines the change brings
    };
    const Case cases[] = {
        {"nothing new", "a\nb\n", [](LogDocumentTest&) {}, Kind::None, 0, {}},
        {"whole lines appended", "a\nb\n", [](LogDocumentTest& t) { t.write("c\nd\n", QIODevice::Append); },
         Kind::Appended, 4, {"c", "d"}},
        {"open last line finished", "a\nb", [](LogDocumentTest& t) { t.write("c\nd\n", QIODevice::Append); },
         Kind::Appended, 2, {"bc", "d"}},
        {"truncated and rewritten shorter", "a\nb\nc\n", [](LogDocumentTest& t) { t.write("x\n"); },
         Kind::Reloaded, 0, {"x"}},
        {"replaced by a renamed file (rotation)", "a\nb\n",
         [](LogDocumentTest& t) {
             // The replacement is written in full under another name and then renamed over the
             // log, so follow() meets a different file and reloads it from the start.
             QFile other(t.dir.filePath(QStringLiteral("new")));
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             other.write("r1\nr2\nr3\n");
             other.close();
             ASSERT_EQ(::rename(QFile::encodeName(other.fileName()).constData(), QFile::encodeName(t.path()).constData()), 0);
         },
         Kind::Reloaded, 0, {"r1", "r2", "r3"}},
        {"removed for a moment", "a\nb\n", [](LogDocumentTest& t) { ASSERT_TRUE(QFile::remove(t.path())); },
         Kind::None, 0, {}},
        {"replaced by a link", "a\nb\n",
         [](LogDocumentTest& t) {
             // The log becomes a link to another file; follow() reports no change, so the target's
             // line is never shown.
             QFile::remove(t.path());
             QFile target(t.dir.filePath(QStringLiteral("elsewhere")));
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             target.write("secret\n");
             target.close();
             ASSERT_TRUE(QFile::link(target.fileName(), t.path()));
         },
         Kind::None, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.before);
        // Every case loads the whole log first, so follow() compares against a fresh Shown state.
        const LogDocument::Shown shown = loadedAll();
        c.change(*this);
        const LogDocument::Change change = document.follow(shown);
        EXPECT_EQ(change.kind, c.kind);
        EXPECT_FALSE(change.failed);
        // An offset is only meaningful when lines were appended.
        if (change.kind == Kind::Appended) {
            EXPECT_EQ(change.from, c.from);
        }
        if (change.kind != Kind::None) {
            EXPECT_EQ(texts(change.lines), c.lines);
        }
        // Removed so that the next case starts from its own content.
        QFile::remove(path());
    }
}

TEST_F(LogDocumentTest, LoadCountsFirstAndOffersTheTail)
{
    QByteArray log;
    const qint64 total = LogFile::TailLines + 10;
    for (qint64 i = 1; i <= total; ++i)
        log += "line " + QByteArray::number(i) + '\n';
    log += "open";  // the collector is writing its last line
    write(log);

    struct Case {
        const char* name;
        bool tail;
        qint64 shown;
        QString first;
    };
    for (const Case& c : {Case{"tail", true, LogFile::TailLines, QStringLiteral("line 12")},
                          Case{"everything", false, total + 1, QStringLiteral("line 1")}}) {
        SCOPED_TRACE(c.name);
        qint64 asked = -1;
        LogDocument::LoadCallbacks callbacks;
        // Records how many lines were offered; asked equals total + 1, so the count, open line
        // included, finishes before the question.
        callbacks.onlyTail = [&](qint64 lines) {
            asked = lines;
            return c.tail;
        };
        const LogDocument::Load load = document.load(callbacks);
        ASSERT_TRUE(load.lines);
        EXPECT_FALSE(load.failed);
        EXPECT_EQ(asked, total + 1);
        const QStringList lines = texts(*load.lines);
        EXPECT_EQ(lines.size(), c.shown);
        EXPECT_EQ(lines.first(), c.first);
        EXPECT_EQ(lines.last(), QStringLiteral("open"));
    }
}

TEST_F(LogDocumentTest, LoadOutcomes)
{
    struct Case {
        const char* name;
        std::function<void(LogDocumentTest&)> prepare;
        bool shown;
        bool failed;
        QStringList lines;
    };
    const Case cases[] = {
        {"missing log is created", [](LogDocumentTest&) {}, true, false, {"New log created"}},
        {"empty log", [](LogDocumentTest& t) { t.write(""); }, true, false, {}},
        {"a link is not followed",
         [](LogDocumentTest& t) { ASSERT_TRUE(QFile::link(t.dir.filePath(QStringLiteral("x")), t.path())); }, false,
         true, {}},
        {"a folder in its place", [](LogDocumentTest& t) { ASSERT_TRUE(QDir(t.dir.path()).mkdir(QStringLiteral("telvaralog.txt"))); },
         false, true, {}},
        {"no shared folder", [](LogDocumentTest& t) { t.files.setFolder(QString()); }, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*this);
        // Default callbacks: no tail is offered and counting is not interrupted.
        const LogDocument::Load load = document.load({});
        EXPECT_EQ(bool(load.lines), c.shown);
        EXPECT_EQ(load.failed, c.failed);
        if (load.lines) {
            EXPECT_EQ(texts(*load.lines), c.lines);
        }
        // Undoes each case's preparation: the log, a folder in its place and an unset folder are
        // all restored.
        QFile::remove(path());
        QDir(dir.path()).rmdir(QStringLiteral("telvaralog.txt"));
        files.setFolder(dir.path() + QLatin1Char('/'));
    }
}

TEST_F(LogDocumentTest, StoppingTheCountShowsNothingAndReportsNothing)
{
    // Over 4 MiB on one line, large enough that the count calls counting before it ends.
    write(QByteArray(4 << 20, 'x') + '\n');
    LogDocument::LoadCallbacks callbacks;
    // Returning false stops the count, and the load then yields neither lines nor a failure.
    callbacks.counting = [](qint64, qint64) { return false; };
    const LogDocument::Load load = document.load(callbacks);
    EXPECT_FALSE(load.lines);
    EXPECT_FALSE(load.failed);
}

TEST_F(LogDocumentTest, ClearLeavesTheLineAndNeverEmptiesALinkedFile)
{
    write("a\nb\n");
    // The log is rewritten with just the given line, returned as the only line shown.
    const LogDocument::Clear cleared = document.clear("12:00>Log File Cleared\n");
    ASSERT_TRUE(cleared.lines);
    EXPECT_EQ(texts(*cleared.lines), QStringList{QStringLiteral("12:00>Log File Cleared")});

    // A link planted in the log's place: its target keeps its bytes.
    QFile::remove(path());
    const QString target = dir.filePath(QStringLiteral("precious"));
    QFile precious(target);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep me\n");
    precious.close();
    ASSERT_TRUE(QFile::link(target, path()));
    // Clearing a link is refused with a reason, and the link's target keeps its bytes.
    const LogDocument::Clear refused = document.clear("x\n");
    EXPECT_FALSE(refused.lines);
    EXPECT_FALSE(refused.reason.isEmpty());
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), QByteArray("keep me\n"));
}

} // namespace
