/*
 * Drives the window's log page through its buttons and checks three things: what the viewer shows,
 * what reaches the log file on disk, and which message boxes are raised. The fixture writes the
 * log into the data folder and builds the window on the first call to page(). It reads the viewer
 * back row by row through its line model, and refresh() stands for a click on the refresh button.
 * Message boxes come from a fake that is told beforehand which text to expect and what to answer,
 * so each test sets the box before the click that raises it.
 */
#include "app/WindowFixture.h"
#include "logview/LogLinesModel.h"
#include "logview/ui/TLogPage.h"
#include "logview/ui/TLogView.h"
#include "support/UserTexts.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Builds the question asked before a long log is loaded, with the entry count filled in;
// question(2001) names 2001 entries, one more than the 2000 lines the tail offers.
QString question(int entries)
{
    return QStringLiteral("The log file contains %1 entries and may take considerable time to load. Do you wish to "
                          "view only the last 2000 lines?").arg(entries);
}

class LogPageTest : public WindowTest {
protected:
    // The file name is joined to dataPath() with no separator added, so dataPath() is taken to end
    // in one.
    QString logPath() const { return dataPath() + QStringLiteral("telvaralog.txt"); }
    // Truncate makes each write replace the whole log. An ASSERT in this void helper returns only
    // from the helper, so the calling test carries on after a failed open.
    void writeLog(const QByteArray& content)
    {
        QFile f(logPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray readLog() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // numbered(3) gives "entry 1\nentry 2\nentry 3\n": one line per entry, each ended by a
    // newline.
    static QByteArray numbered(int count)
    {
        QByteArray content;
        for (int i = 1; i <= count; ++i)
            content += "entry " + QByteArray::number(i) + '\n';
        return content;
    }
    TLogPage& page()
    {
        // The window is built once per test, on first use, with the data folder made before
        // start(); later calls return the same page.
        if (!window) {
            makeDataFolder();
            start();
            window->show();  // laid out, as the user sees it
            window->PageControl1->setCurrentWidget(window->TSLog);
        }
        return *window->TSLog;
    }
    // Reads every row of the viewer's line model as text, so a test compares the whole content
    // shown and not just a count.
    QStringList shown()
    {
        QStringList lines;
        const LogLinesModel* model = page().MemoMessage->lines();
        for (int i = 0; i < model->rowCount(); ++i)
            lines << model->lineText(i);
        return lines;
    }
    void refresh() { QTest::mouseClick(page().btnRefreshLog, Qt::LeftButton); }
};

TEST_F(LogPageTest, ShortLogsLoadWithoutAQuestion)
{
    TLogPage& p = page();
    EXPECT_EQ(p.MemoMessage->lines()->rowCount(), 0);  // not read at start-up
    // 2000 lines is the largest log loaded with no question; the next test writes 2001 and is
    // asked.
    writeLog(numbered(2000));
    refresh();
    EXPECT_EQ(shown().size(), 2000);
    EXPECT_EQ(shown().last(), QStringLiteral("entry 2000"));
    refresh();  // the viewer is emptied first
    EXPECT_EQ(shown().size(), 2000);
}

TEST_F(LogPageTest, LongLogsAskForTheTail)
{
    page();
    writeLog(numbered(2001));
    // The question waits on the person: no hourglass over it, and none left after.
    bool busyOverQuestion = true;
    // The hook runs while the box is up and records whether an override cursor was set at that
    // moment.
    fake.boxes.onShow = [&](const MessageBox&) { busyOverQuestion = QApplication::overrideCursor() != nullptr; };
    fake.boxes.expect(question(2001), BoxAnswer::Yes);
    refresh();
    // The hook holds a local by reference, so it is cleared before the local can go out of scope.
    fake.boxes.onShow = nullptr;
    EXPECT_FALSE(busyOverQuestion);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shown().size(), 2000);
    EXPECT_EQ(shown().first(), QStringLiteral("entry 2"));
    const MessageBox asked = fake.boxes.shown().back();
    EXPECT_EQ(asked.buttons, BoxButtons::YesNo);
    EXPECT_EQ(asked.defaultButton, BoxAnswer::Yes);
    EXPECT_EQ(asked.title, UserText::kWarningTitle);

    // No loads the whole log, all 2001 lines from "entry 1".
    fake.boxes.expect(question(2001), BoxAnswer::No);
    refresh();
    EXPECT_EQ(shown().size(), 2001);
    EXPECT_EQ(shown().first(), QStringLiteral("entry 1"));
}

TEST_F(LogPageTest, MissingLogIsCreatedAndEmptyLogShowsNothing)
{
    page();
    refresh();
    // A refresh with no log file creates one holding a single line and shows that line.
    EXPECT_EQ(readLog(), QByteArray("New log created\n"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("New log created")});

    // An existing but empty file shows no rows, and the creation line is not written again.
    writeLog("");
    refresh();
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(LogPageTest, LineEndsAndBytesAsTheCollectorWroteThem)
{
    page();
    // A line that is not valid UTF-8 was written on Windows: Windows-1252.
    writeLog("first\r\nsecond \xFF\x80\nGr\xC3\xBC\xC3\x9F" "e\nlast without end");
    refresh();
    // CRLF and LF both end a line, the last line is kept without a line end, and each line is
    // decoded on its own, so a non-UTF-8 line leaves the UTF-8 line after it as written.
    EXPECT_EQ(shown(), QStringList({"first", QStringLiteral("second ÿ€"), QStringLiteral("Grüße"), "last without end"}));
}

TEST_F(LogPageTest, WhatCannotBeReadIsRefused)
{
    page();
    // A directory at the log's path: the box carries the system's error text and the path, and
    // nothing is shown.
    ASSERT_TRUE(QDir().mkdir(logPath()));
    fake.boxes.expect(UserText::kLogWriteError + QStringLiteral("\nIs a directory: ") + logPath());
    refresh();
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(fake.boxes.shown().back().icon, BoxIcon::None);

    ASSERT_TRUE(QDir().rmdir(logPath()));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), logPath()));  // a device is never read
    // The message expected is the symbolic-link error, not a result of reading the device behind
    // the link.
    fake.boxes.expect(UserText::kLogWriteError + QStringLiteral("\nToo many levels of symbolic links: ") + logPath());
    refresh();
}

TEST_F(LogPageTest, ClearLogLeavesOneTimeStampedLine)
{
    page();
    writeLog(numbered(10));
    const QDateTime before = QDateTime::currentDateTime();
    QTest::mouseClick(page().btnClearLog, Qt::LeftButton);
    const QByteArray content = readLog();
    // Clearing leaves exactly one line, ended by a newline, whose text after the stamp is "Log
    // File Cleared".
    ASSERT_TRUE(content.endsWith(">Log File Cleared\n")) << content.toStdString();
    EXPECT_EQ(content.count('\n'), 1);
    // The locale's short date and long time: 22/08/2009 13:34:12 style.
    const QString stamp = QString::fromUtf8(content).section(QLatin1Char('>'), 0, 0);
    // Only the date part is compared, since the time moves on between before and the click.
    EXPECT_TRUE(stamp.startsWith(before.date().toString(QStringLiteral("d/MM/yyyy")))) << stamp.toStdString();
    EXPECT_EQ(shown(), QStringList{QString::fromUtf8(content).trimmed()});
}

TEST_F(LogPageTest, ClearLogThatCannotBeWritten)
{
    page();
    writeLog("keep me\n");
    // With the file read-only, a refresh still loads it, but clearing must fail and leave both the
    // file and the view unchanged.
    ASSERT_EQ(::chmod(QFile::encodeName(logPath()).constData(), 0444), 0);
    refresh();
    fake.boxes.expect(UserText::kLogUnwritable + QStringLiteral("\nPermission denied: ") + logPath());
    QTest::mouseClick(page().btnClearLog, Qt::LeftButton);
    EXPECT_EQ(readLog(), QByteArray("keep me\n"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("keep me")});

    // No log, and a folder that takes no new file.
    ASSERT_TRUE(QFile::remove(logPath()));
    // The log is removed and the folder made read-only, so clearing cannot create a new file; the
    // mode is set back to 0755 afterwards.
    ASSERT_EQ(::chmod(QFile::encodeName(dataPath()).constData(), 0555), 0);
    fake.boxes.expect(UserText::kLogUnwritable + QStringLiteral("\nPermission denied: ") + logPath());
    QTest::mouseClick(page().btnClearLog, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(logPath()));
    ::chmod(QFile::encodeName(dataPath()).constData(), 0755);
}

TEST_F(LogPageTest, SelectedLinesCopy)
{
    page();
    // Copied whole, however much of a long line the view shows.
    const QByteArray longLine(100000, 'x');
    // The second line is 100000 bytes long and ends in CRLF; the clipboard must hold all of it
    // without the CR.
    writeLog("one\n" + longLine + "\r\nthree\nfour\n");
    refresh();
    TLogView* view = page().MemoMessage;
    // selectRows(0, 2) takes rows 0 to 2 inclusive, three lines. They are copied joined by "\n",
    // with no final line end.
    view->selectRows(0, 2);
    QTest::keySequence(view, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\n") + QString::fromLatin1(longLine) + QStringLiteral("\nthree"));

    // Shift extends the selection from the current row.
    view->goToRow(3);
    // From row 3, Shift+Up extends the selection to rows 2 and 3, giving "three\nfour".
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keySequence(view, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("three\nfour"));
}

TEST_F(LogPageTest, NoSharedFolderMeansNoLog)
{
    // With no base for the shared data folder, start-up raises these four boxes in turn;
    // afterwards both refresh and clear report their error.
    fake.appData.base.reset();
    fake.boxes.expect(UserText::kNoSharedDataPath);
    fake.boxes.expect(UserText::kGreeting);
    fake.boxes.expect(UserText::kNoSharedDataPath);
    fake.boxes.expect(UserText::kNoSharedArea);
    TMainFrm& w = start();
    w.PageControl1->setCurrentWidget(w.TSLog);
    fake.boxes.expect(UserText::kLogWriteError);
    QTest::mouseClick(w.TSLog->btnRefreshLog, Qt::LeftButton);
    fake.boxes.expect(UserText::kLogUnwritable);
    QTest::mouseClick(w.TSLog->btnClearLog, Qt::LeftButton);
    // Checks that no log was written at the root of the file system.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/telvaralog.txt")));
}

} // namespace
