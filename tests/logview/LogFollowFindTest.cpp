// Following the log as the collector writes it, and finding in it.
#include "app/WindowFixture.h"
#include "logview/LogLinesModel.h"
#include "logview/ui/TLogFindBar.h"
#include "logview/ui/TLogPage.h"
#include "logview/ui/TLogView.h"

#include <QCheckBox>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// What the view painted on one row: the columns highlighted yellow and the
// columns that hold dark ink (text), read from its pixels.
struct PaintedBand {
    std::vector<std::pair<int, int>> highlights;  // runs of highlighted columns, both ends included
    std::vector<bool> ink;
};

PaintedBand paintedBand(TLogView& view, qint64 row)
{
    PaintedBand band;
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int top = view.rowY(row);
    EXPECT_GE(top, 0) << "row " << row << " is not in view";
    if (top < 0)
        return band;
    const int bottom = std::min(image.height(), top + view.fontMetrics().height());
    band.ink.assign(std::size_t(image.width()), false);
    int runStart = -1;
    for (int x = 0; x < image.width(); ++x) {
        bool yellow = false;
        for (int y = top + 1; y < bottom; ++y) {
            const QRgb pixel = image.pixel(x, y);
            yellow |= qRed(pixel) > 200 && qGreen(pixel) > 170 && qBlue(pixel) < 90;
            if (qGray(pixel) < 110)
                band.ink[std::size_t(x)] = true;
        }
        if (yellow && runStart < 0)
            runStart = x;
        if (!yellow && runStart >= 0) {
            band.highlights.emplace_back(runStart, x - 1);
            runStart = -1;
        }
    }
    if (runStart >= 0)
        band.highlights.emplace_back(runStart, image.width() - 1);
    return band;
}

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

// The highlight sits on the match's own letters in any font, past column
// 150, after a tab and non-ASCII text: its edges hug the word, with the
// blanks around the word outside it. Read from the painted pixels, on the
// second of two equal lines (the first is selected).
TEST_F(LogFollowFindTest, HighlightsSitOnTheMatchInAnyFont)
{
    QByteArray line = "2026-12-13 04:00:00\tGrüße — ";
    while (line.size() < 160)
        line += "ab ";
    line += "refused cd";
    writeLog("start\n" + line + '\n' + line + '\n');
    QTest::mouseClick(page().btnRefreshLog, Qt::LeftButton);
    page().ShowFindBar();
    TLogFindBar& bar = *page().FindBar;
    QTest::keyClicks(bar.ebFind, QStringLiteral("refused"));

    QFont sans(QStringLiteral("DejaVu Sans"), 11);
    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPixelSize(15);
    QFont lato(QStringLiteral("Lato"), 10);
    for (const QFont& font : {QFont(QStringLiteral("DejaVu Sans Mono"), 10), sans, serif, lato}) {
        SCOPED_TRACE(QStringLiteral("%1 %2 px").arg(font.family()).arg(QFontInfo(font).pixelSize()).toStdString());
        ASSERT_EQ(QFontInfo(font).family(), font.family()) << "the font is not installed";
        view().setFont(font);
        view().horizontalScrollBar()->setValue(0);
        view().goToRow(0);
        QTest::keyClick(bar.ebFind, Qt::Key_Return);
        ASSERT_EQ(view().currentRow(), 1);
        EXPECT_GT(view().horizontalScrollBar()->value(), 0) << "the match was brought into view";

        const PaintedBand band = paintedBand(view(), 2);
        ASSERT_EQ(band.highlights.size(), 1u);
        const auto [left, right] = band.highlights.front();
        EXPECT_GE(left, 0);
        EXPECT_LT(right, view().viewport()->width() - 1);
        std::vector<int> inside;
        for (int x = left; x <= right; ++x)
            if (band.ink[std::size_t(x)])
                inside.push_back(x);
        ASSERT_FALSE(inside.empty());
        EXPECT_LE(inside.front() - left, 3) << "the word starts where the highlight does";
        EXPECT_LE(right - inside.back(), 3) << "and ends where it ends";
        for (int x : {left - 2, left - 1, right + 1, right + 2})
            EXPECT_FALSE(band.ink[std::size_t(std::clamp(x, 0, int(band.ink.size()) - 1))]) << "ink of a neighbour at " << x;
    }
}

// Next and Previous bring each match into view, scrolling sideways both ways.
TEST_F(LogFollowFindTest, NextAndPreviousScrollSidewaysToTheMatch)
{
    writeLog("start\n" + QByteArray(400, 'x') + " refused\nrefused at the start\n" + QByteArray(3000, 'y')
             + " refused at 3000\n");
    QTest::mouseClick(page().btnRefreshLog, Qt::LeftButton);
    view().goToRow(0);
    page().ShowFindBar();
    TLogFindBar& bar = *page().FindBar;
    QTest::keyClicks(bar.ebFind, QStringLiteral("refused"));
    auto matchInView = [&] {
        const TLogView::PaintedRow painted = view().paintedRow(view().currentRow());
        return painted.highlights.size() == 1 && painted.highlights[0].first >= 0
               && painted.highlights[0].second <= view().viewport()->width();
    };
    QTest::keyClick(bar.ebFind, Qt::Key_Return);
    EXPECT_EQ(view().currentRow(), 1);
    EXPECT_TRUE(matchInView());
    QTest::keyClick(bar.ebFind, Qt::Key_F3);
    EXPECT_EQ(view().currentRow(), 2);
    EXPECT_EQ(view().horizontalScrollBar()->value(), 0);
    QTest::mouseClick(bar.btnNext, Qt::LeftButton);
    EXPECT_EQ(view().currentRow(), 3);
    EXPECT_TRUE(matchInView());
    QTest::keyClick(bar.ebFind, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(view().horizontalScrollBar()->value(), 0);
    QTest::mouseClick(bar.btnPrevious, Qt::LeftButton);
    EXPECT_EQ(view().currentRow(), 1);
    EXPECT_TRUE(matchInView());

    // The same with only the matching lines shown.
    QTest::mouseClick(bar.cbOnlyMatching, Qt::LeftButton);
    QTest::keyClick(bar.ebFind, Qt::Key_F3);
    QTest::keyClick(bar.ebFind, Qt::Key_F3);
    EXPECT_EQ(view().lines()->lineOfRow(view().currentRow()), 3);
    EXPECT_TRUE(matchInView());
}

// A line the collector wrote in Windows-1252 is found as it is shown.
TEST_F(LogFollowFindTest, FindsLettersOfWindows1252Lines)
{
    writeLog("start\nGr\xFC\xDF" "e aus M\xFCnchen\nok\n");
    QTest::mouseClick(page().btnRefreshLog, Qt::LeftButton);
    view().goToRow(0);
    page().ShowFindBar();
    TLogFindBar& bar = *page().FindBar;
    // Typed as a keyboard with the letter sends it (QTest types ASCII only).
    QTest::sendKeyEvent(QTest::Click, bar.ebFind, Qt::Key_Udiaeresis, QStringLiteral("ü"), Qt::NoModifier);
    ASSERT_EQ(bar.ebFind->text(), QStringLiteral("ü"));
    QTest::keyClick(bar.ebFind, Qt::Key_Return);
    EXPECT_EQ(view().currentRow(), 1);
    EXPECT_EQ(bar.lbMatches->text(), QStringLiteral("1 of 1 matches"));
    const TLogView::PaintedRow painted = view().paintedRow(1);
    EXPECT_EQ(painted.text, QStringLiteral("Grüße aus München"));
    EXPECT_EQ(painted.highlights.size(), 2u);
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
TEST_F(LogFollowFindTest, ScrollingReachesRowCountsBeyondAnInt)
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
