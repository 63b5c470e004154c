// Following the log as the collector writes it, and finding in it.
#include "app/WindowFixture.h"
#include "logview/LogLinesModel.h"
#include "logview/ui/TLogFindBar.h"
#include "logview/ui/TLogPage.h"
#include "logview/ui/TLogView.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class LogFollowFindTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        makeDataFolder();
        start();
        window->resize(900, 600);
        window->show();
        window->PageControl1->setCurrentWidget(window->TSLog);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    TLogPage& page() { return *window->TSLog; }
    TLogView& view() { return *page().MemoMessage; }
    QString logPath() const { return dataPath() + QStringLiteral("telvaralog.txt"); }
    void writeLog(const QByteArray& content, QIODevice::OpenMode mode = QIODevice::Truncate)
    {
        QFile f(logPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | mode));
        f.write(content);
    }
    QStringList shown()
    {
        QStringList lines;
        for (qint64 i = 0; i < view().lines()->rowCount(); ++i)
            lines << view().lines()->lineText(i);
        return lines;
    }
    // Waits for the view to show these lines (the follow reacts to the file system).
    bool waitFor(const QStringList& lines)
    {
        return QTest::qWaitFor([&] { return shown() == lines; }, 3000);
    }
    static QByteArray numbered(int from, int to)
    {
        QByteArray content;
        for (int i = from; i <= to; ++i)
            content += "entry " + QByteArray::number(i) + '\n';
        return content;
    }
    static QStringList numberedList(int from, int to)
    {
        QStringList lines;
        for (int i = from; i <= to; ++i)
            lines << QStringLiteral("entry %1").arg(i);
        return lines;
    }
};

TEST_F(LogFollowFindTest, FollowShowsAppendedLinesAndStaysAtTheEnd)
{
    writeLog(numbered(1, 100));
    QTest::mouseClick(page().btnRefreshLog, Qt::LeftButton);
    page().cbFollow->setChecked(true);
    view().scrollToBottom();
    const QStringList before = shown();

    writeLog(numbered(101, 150), QIODevice::Append);
    ASSERT_TRUE(waitFor(numberedList(1, 150))) << shown().size();
    EXPECT_TRUE(view().atEnd());
    EXPECT_EQ(shown().mid(0, 100), before);  // the lines shown never change

    // Not at the end: the view stays where the user put it.
    view().goToRow(0);
    writeLog(numbered(151, 160), QIODevice::Append);
    ASSERT_TRUE(waitFor(numberedList(1, 160)));
    EXPECT_EQ(view().topRow(), 0);

    // A last line without its line end is completed when the rest comes.
    writeLog("entry 16", QIODevice::Append);
    ASSERT_TRUE(waitFor(numberedList(1, 160) << QStringLiteral("entry 16")));
    writeLog("1\n", QIODevice::Append);
    ASSERT_TRUE(waitFor(numberedList(1, 161)));

    // Unticked: nothing more is read.
    page().cbFollow->setChecked(false);
    writeLog(numbered(162, 170), QIODevice::Append);
    QTest::qWait(300);
    EXPECT_EQ(shown().size(), 161);
}

TEST_F(LogFollowFindTest, ClearedOrReplacedLogsAreReadFromTheStart)
{
    writeLog(numbered(1, 50));
    page().cbFollow->setChecked(true);  // nothing shown yet: the log is read
    ASSERT_TRUE(waitFor(numberedList(1, 50)));

    writeLog("cleared\n");  // truncated and written again
    ASSERT_TRUE(waitFor({QStringLiteral("cleared")}));

    // Rotated: the old file renamed, a new one in its place.
    ASSERT_TRUE(QFile::rename(logPath(), logPath() + QStringLiteral(".1")));
    writeLog(numbered(1, 3));
    ASSERT_TRUE(waitFor(numberedList(1, 3)));
    writeLog(numbered(4, 5), QIODevice::Append);
    ASSERT_TRUE(waitFor(numberedList(1, 5)));
}

TEST_F(LogFollowFindTest, FindNextPreviousAndCount)
{
    writeLog("start\nMail check failed\nok\nok\nmail CHECK failed again\nok");
    QTest::mouseClick(page().btnRefreshLog, Qt::LeftButton);
    view().setFocus();
    QTest::keySequence(&view(), QKeySequence::Find);
    TLogFindBar& bar = *page().FindBar;
    ASSERT_TRUE(bar.isVisible());
    EXPECT_TRUE(bar.ebFind->hasFocus());

    QTest::keyClicks(bar.ebFind, QStringLiteral("check"));
    QTest::keyClick(bar.ebFind, Qt::Key_Return);
    EXPECT_EQ(view().currentRow(), 1);
    EXPECT_EQ(bar.lbMatches->text(), QStringLiteral("1 of 2 matches"));
    QTest::keyClick(bar.ebFind, Qt::Key_F3);
    EXPECT_EQ(view().currentRow(), 4);
    EXPECT_EQ(bar.lbMatches->text(), QStringLiteral("2 of 2 matches"));
    QTest::keyClick(bar.ebFind, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(view().currentRow(), 1);

    bar.cbMatchCase->setChecked(true);  // "check" is only in the first
    QTest::keyClick(bar.ebFind, Qt::Key_Return);
    EXPECT_EQ(view().currentRow(), 1);
    EXPECT_EQ(bar.lbMatches->text(), QStringLiteral("1 of 1 matches"));

    bar.cbMatchCase->setChecked(false);
    bar.cbRegularExpression->setChecked(true);
    bar.ebFind->setText(QStringLiteral("^ok$"));
    QTest::keyClick(bar.ebFind, Qt::Key_Return);
    EXPECT_EQ(view().currentRow(), 2);
    EXPECT_EQ(bar.lbMatches->text(), QStringLiteral("1 of 3 matches"));  // the last line has no line end

    bar.ebFind->setText(QStringLiteral("(bad"));
    EXPECT_TRUE(bar.lbMatches->text().startsWith(QStringLiteral("Not a regular expression:")));
    bar.ebFind->setText(QStringLiteral("nowhere"));
    QTest::keyClick(bar.ebFind, Qt::Key_Return);
    EXPECT_EQ(bar.lbMatches->text(), QStringLiteral("No matches"));

    QTest::keyClick(bar.ebFind, Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
}

TEST_F(LogFollowFindTest, OnlyMatchingLinesAndFollowTogether)
{
    writeLog("a1\nb\r\na2\nb\na3\r\n");
    QTest::mouseClick(page().btnRefreshLog, Qt::LeftButton);
    page().ShowFindBar();
    TLogFindBar& bar = *page().FindBar;
    bar.ebFind->setText(QStringLiteral("a"));
    bar.cbOnlyMatching->setChecked(true);
    EXPECT_EQ(shown(), QStringList({"a1", "a2", "a3"}));
    EXPECT_EQ(view().lines()->starts().size(), 5u);  // the index of every line stays

    page().cbFollow->setChecked(true);
    writeLog("b\na4\n", QIODevice::Append);
    ASSERT_TRUE(waitFor({"a1", "a2", "a3", "a4"}));

    bar.ebFind->setText(QStringLiteral("b"));  // the filter follows the pattern
    EXPECT_EQ(shown(), QStringList({"b", "b", "b"}));
    bar.cbOnlyMatching->setChecked(false);
    EXPECT_EQ(shown().size(), 7);
}

// A view of any size costs what is visible: nothing per line but the offsets,
// all given back when it is emptied; a long line scrolls sideways.
TEST_F(LogFollowFindTest, MemoryAndLongLines)
{
    writeLog(numbered(1, 1000) + QByteArray(70000, 'x') + "\n");
    QTest::mouseClick(page().btnRefreshLog, Qt::LeftButton);
    EXPECT_LE(view().lines()->heldBytes(), qint64(sizeof(qint64)) * (1001 + 1024));
    EXPECT_GE(view().horizontalScrollBar()->maximum(), 70000 - 400);
    view().horizontalScrollBar()->setValue(view().horizontalScrollBar()->maximum());
    view().viewport()->repaint();
    view().lines()->clear();
    EXPECT_EQ(view().lines()->heldBytes(), 0);
}

// Beyond what a scroll bar counts (int), its steps stand for several rows:
// every row from the first to the last is still reached.
TEST(LogViewScrollTest, RowCountsBeyondAnInt)
{
    for (const qint64 last : {qint64(0), qint64(1000), qint64(200000000), qint64(5000000000), qint64(1) << 50}) {
        const int maximum = TLogView::scrollMaximumOf(last);
        EXPECT_EQ(TLogView::topOf(0, maximum, last), 0) << last;
        EXPECT_EQ(TLogView::topOf(maximum, maximum, last), last) << last;
        EXPECT_EQ(TLogView::scrollValueOf(last, last), maximum) << last;
        const qint64 middle = last / 2;
        const qint64 back = TLogView::topOf(TLogView::scrollValueOf(middle, last), maximum, last);
        EXPECT_LE(std::abs(back - middle), std::max<qint64>(1, last / std::max(maximum, 1))) << last;
        for (int value = 0; value < maximum && value < 5; ++value)
            EXPECT_LE(TLogView::topOf(value, maximum, last), TLogView::topOf(value + 1, maximum, last));
    }
}

} // namespace
