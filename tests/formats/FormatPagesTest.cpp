/*
 * Checks the data-format tabs and the advanced page's SQL date/time box: previews rendered under
 * the user locale, the token vocabulary of each tab, the token list's column layout, inserting
 * tokens by double-click, clearing, undo and redo, and the single-line rule of the format edit.
 * Each test builds the data folder, starts a window and drives its widgets directly or with
 * simulated mouse and keys. Before a step whose change mark is checked, the mark is reset with
 * SetConfigChanged(false), so FConfigChanged shows what that step alone did.
 */
#include "app/TAdvancedPage.h"
#include "app/WindowFixture.h"
#include "database/ui/TDatabaseGroup.h"
#include "formats/TokenVocabularies.h"
#include "formats/ui/TDataFormatPage.h"
#include "formats/ui/TfmtFrame.h"
#include "widgets/TRadioGroup.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace {

using FormatPagesTest = WindowTest;

// Row texts in display order, for comparison with tokenVocabulary.
QStringList items(const QListWidget* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

TEST_F(FormatPagesTest, PreviewsAtStartUpAndTheMarkCleared)
{
    makeDataFolder();
    TMainFrm& w = start();
    for (TfmtFrame* frame : w.TSData->frames()) {
        // The date and time previews render 22 August 2009 at 13:34:12, while the SQL preview
        // below renders the same day at 23:55:00.
        EXPECT_EQ(frame->pnDate->text(), QStringLiteral("22/08/09"));
        EXPECT_EQ(frame->pnTime->text(), QStringLiteral("13:34:12"));
    }
    EXPECT_EQ(w.tbAdvanced->GroupBox8->pnSQLDateTimeFormat->text(), QStringLiteral("20090822 23:55:00"));
    // Filling the previews at start-up does not mark the configuration changed.
    EXPECT_FALSE(w.FConfigChanged);
}

TEST_F(FormatPagesTest, PreviewsFollowEveryChangeUnderTheUserLocale)
{
    makeDataFolder();
    // The fake user locale is changed before start, so every preview uses '.' for the date
    // separator from the first render on.
    fake.userLocale.locale.dateSeparator = QLatin1Char('.');
    fake.userLocale.locale.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    fake.userLocale.locale.longTimeFormat = QStringLiteral("hh:nn:ss");
    TMainFrm& w = start();
    TfmtFrame* frame = w.TSData->fmtFrameAna;
    EXPECT_EQ(frame->pnDate->text(), QStringLiteral("22.08.09"));

    // "mm" right after the hour is minutes, so the preview shows 13:34.
    frame->ebTime->setText(QStringLiteral("hh:mm"));
    EXPECT_EQ(frame->pnTime->text(), QStringLiteral("13:34"));
    EXPECT_TRUE(w.FConfigChanged);

    w.SetConfigChanged(false);
    frame->ebTime->setText(QStringLiteral("hh:mm"));  // the same text is no change
    EXPECT_FALSE(w.FConfigChanged);

    // An empty date format renders date and long time together, with the date preview's time of
    // 23:55:00.
    frame->ebDate->clear();
    EXPECT_EQ(frame->pnDate->text(), QStringLiteral("22.08.2009 23:55:00"));
    frame->ebDate->setText(QStringLiteral("qqq"));
    EXPECT_EQ(frame->pnDate->text(), QStringLiteral("qqq"));

    QLineEdit* sql = w.tbAdvanced->GroupBox8->ebSQLDateTimeFormat;
    w.SetConfigChanged(false);
    sql->setText(QStringLiteral("yyyy-mm-dd hh:nn"));
    EXPECT_EQ(w.tbAdvanced->GroupBox8->pnSQLDateTimeFormat->text(), QStringLiteral("2009-08-22 23:55"));
    EXPECT_TRUE(w.FConfigChanged);
}

TEST_F(FormatPagesTest, EachTabOffersItsOwnVocabulary)
{
    makeDataFolder();
    TMainFrm& w = start();
    // frames() holds the four tabs in the order of tokenVocabulary's index, and no token starts
    // selected.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(items(w.TSData->frames()[std::size_t(i)]->lbTokens), tokenVocabulary(i)) << i;
        EXPECT_EQ(w.TSData->frames()[std::size_t(i)]->lbTokens->selectedItems().size(), 0);
        // What a token stands for, where the page says it.
        for (const char* token : {"[DATE]", "[TIME]", "[SEP1]", "[SEP2]"}) {
            const auto found = w.TSData->frames()[std::size_t(i)]->lbTokens->findItems(QLatin1String(token), Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << token;
            EXPECT_FALSE(found[0]->toolTip().isEmpty()) << token;
        }
    }
    // The sizes pin each vocabulary; the analogue and digital sets lack tokens that the others
    // offer.
    EXPECT_EQ(tokenVocabulary(0).size(), 25);
    EXPECT_EQ(tokenVocabulary(1).size(), 20);
    EXPECT_EQ(tokenVocabulary(2).size(), 13);
    EXPECT_EQ(tokenVocabulary(3).size(), 17);
    EXPECT_FALSE(tokenVocabulary(2).contains(QStringLiteral("[SCALED1]")));
    EXPECT_FALSE(tokenVocabulary(1).contains(QStringLiteral("[INTERVAL]")));
}

TEST_F(FormatPagesTest, TokenListShowsEightColumns)
{
    makeDataFolder();
    TMainFrm& w = start();
    // processEvents below lets the layout run before the grid is measured against the viewport.
    w.resize(980, 640);  // the first size, on a screen that has room for it
    w.show();
    w.PageControl1->setCurrentIndex(2);
    QListWidget* list = w.TSData->fmtFrameAna->lbTokens;
    QApplication::processEvents();
    // The width comes from integer division of the viewport width by TTokenList::Columns.
    EXPECT_EQ(list->gridSize().width(), list->viewport()->width() / TTokenList::Columns);
    // Filled top to bottom, then the next column.
    EXPECT_LT(list->visualItemRect(list->item(0)).top(), list->visualItemRect(list->item(1)).top());
}

// One insertion: starting text, caret and optional anchor, the token to double-click, and the text
// and caret expected after.
struct InsertCase {
    const char* name;
    QString text;
    int caret;           // position of the caret
    int anchor;          // -1: no selection
    const char* token;
    QString expected;
    int caretAfter;      // where the caret ends
};

TEST_F(FormatPagesTest, DoubleClickInsertsTheTokenAtTheCaret)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    w.PageControl1->setCurrentIndex(2);
    w.TSData->PCDataFormat->setCurrentIndex(0);
    TfmtFrame* frame = w.TSData->fmtFrameDig;

    // In every case the caret ends at the end of its own line after the insert; in the last one
    // that is 6 for "[ESN]\n", plus 6 for "[TIME]", plus 7 for "[DATE] ", giving 19.
    const InsertCase cases[] = {
        {"empty box", "", 0, -1, "[ESN]", "[ESN] ", 6},
        {"rest begins with a space", "[ESN] [TIME]", 5, -1, "[DATE]", "[ESN] [DATE] [TIME]", 19},
        {"caret at the start", "[ESN]", 0, -1, "[DATE]", "[DATE] [ESN]", 12},
        {"caret inside a token", "[ESN]", 2, -1, "[DATE]", "[E[DATE] SN]", 12},
        {"selection stays", "[ESN][TIME]", 0, 5, "[DATE]", "[ESN][DATE] [TIME]", 18},
        {"only the caret's line", "[ESN]\n[TIME]\n[SEP1]", 12, -1, "[DATE]", "[ESN]\n[TIME][DATE] \n[SEP1]", 19},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        frame->ebFormatString->setPlainText(c.text);
        QTextCursor cursor = frame->ebFormatString->textCursor();
        // Placing the anchor first and then moving with KeepAnchor makes the selection run from
        // anchor to caret.
        cursor.setPosition(c.anchor < 0 ? c.caret : c.anchor);
        if (c.anchor >= 0)
            cursor.setPosition(c.caret, QTextCursor::KeepAnchor);
        frame->ebFormatString->setTextCursor(cursor);
        // Rebuilt in the other direction, so the case checks that insertion follows the
        // selection's end whichever way it was made.
        if (c.anchor >= 0) {  // a selection made backwards still inserts at its end
            cursor.setPosition(c.caret);
            cursor.setPosition(c.anchor, QTextCursor::KeepAnchor);
            frame->ebFormatString->setTextCursor(cursor);
        }
        w.SetConfigChanged(false);

        const QList<QListWidgetItem*> found = frame->lbTokens->findItems(QLatin1String(c.token), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        const QRect rect = frame->lbTokens->visualItemRect(found[0]);
        // The single click selects the item first, since the double-click handler acts on the
        // selected item and does nothing without one.
        QTest::mouseClick(frame->lbTokens->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(frame->lbTokens->viewport(), Qt::LeftButton, {}, rect.center());

        EXPECT_EQ(frame->ebFormatString->toPlainText(), c.expected);
        EXPECT_EQ(frame->ebFormatString->textCursor().position(), c.caretAfter);
        EXPECT_TRUE(w.FConfigChanged);
    }

    // A second double-click appends at the end of the same line.
    frame->ebFormatString->clear();
    frame->lbTokens->setCurrentRow(0);
    // Calling the handler straight after setCurrentRow skips the mouse; each call adds the token
    // and a blank.
    frame->lbTokensDblClick();
    frame->lbTokens->setCurrentRow(1);
    frame->lbTokensDblClick();
    EXPECT_EQ(frame->ebFormatString->toPlainText(), QStringLiteral("[ESN] [DATE] "));

    // Without a selected item nothing happens.
    frame->lbTokens->clearSelection();
    frame->lbTokensDblClick();
    EXPECT_EQ(frame->ebFormatString->toPlainText(), QStringLiteral("[ESN] [DATE] "));
}

TEST_F(FormatPagesTest, ClearFormatString)
{
    makeDataFolder();
    TMainFrm& w = start();
    TfmtFrame* frame = w.TSData->fmtFrameSer;
    QTest::mouseClick(frame->btnClear, Qt::LeftButton);
    EXPECT_EQ(frame->ebFormatString->toPlainText(), QString());
    EXPECT_TRUE(w.FConfigChanged);

    w.SetConfigChanged(false);
    // Clearing an already empty box is no change, so the mark stays off.
    QTest::mouseClick(frame->btnClear, Qt::LeftButton);  // already empty: no change
    EXPECT_FALSE(w.FConfigChanged);
}

// Ctrl+Z takes back a clear and an inserted token, as it takes back typing.
TEST_F(FormatPagesTest, ClearAndInsertCanBeUndone)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    w.PageControl1->setCurrentIndex(2);
    TfmtFrame* frame = w.TSData->fmtFrameSer;
    w.TSData->PCDataFormat->setCurrentWidget(frame);
    TFormatStringEdit* edit = frame->ebFormatString;
    // The stored format must not be empty, or the clear below would change nothing to undo.
    const QString stored = edit->toPlainText();
    ASSERT_FALSE(stored.isEmpty());

    QTest::mouseClick(frame->btnClear, Qt::LeftButton);
    ASSERT_EQ(edit->toPlainText(), QString());
    // The click gives the edit focus so the key sequences reach it.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton);
    QTest::keySequence(edit, QKeySequence::Undo);
    EXPECT_EQ(edit->toPlainText(), stored);
    QTest::keySequence(edit, QKeySequence::Redo);
    EXPECT_EQ(edit->toPlainText(), QString());
    // This undo restores the stored text, so the token below is inserted after it.
    QTest::keySequence(edit, QKeySequence::Undo);

    const QList<QListWidgetItem*> date = frame->lbTokens->findItems(QStringLiteral("[DATE]"), Qt::MatchExactly);
    ASSERT_EQ(date.size(), 1);
    const QPoint at = frame->lbTokens->visualItemRect(date[0]).center();
    QTest::mouseClick(frame->lbTokens->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(frame->lbTokens->viewport(), Qt::LeftButton, {}, at);
    // With the caret at the end after the undo, the token lands after the stored text, and one
    // undo takes it back.
    EXPECT_EQ(edit->toPlainText(), stored + QStringLiteral("[DATE] "));
    QTest::keySequence(edit, QKeySequence::Undo);
    EXPECT_EQ(edit->toPlainText(), stored);
    EXPECT_TRUE(w.FConfigChanged);
}

TEST_F(FormatPagesTest, TheFormatStringTakesNoLineBreak)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    w.PageControl1->setCurrentIndex(2);
    TFormatStringEdit* edit = w.TSData->fmtFrameAna->ebFormatString;
    edit->setPlainText(QStringLiteral("[ESN]"));
    edit->moveCursor(QTextCursor::End);
    // Both Return and the keypad Enter are refused.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("[ESN]"));

    QApplication::clipboard()->setText(QStringLiteral("[SEP1]\r\n[DATE]\n\n[TIME]"));
    edit->paste();
    // Pasted line breaks, whether CRLF, LF or a blank line, each become one blank, so the three
    // lines join with single spaces.
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("[ESN][SEP1] [DATE] [TIME]"));
}

} // namespace
