// The window at its smallest size, by keyboard, and through a screen
// reader's interface.
#include "app/TAdvancedPage.h"
#include "app/WindowFixture.h"
#include "database/ui/TDatabaseGroup.h"
#include "formats/ui/TDataFormatPage.h"
#include "formats/ui/TFilePage.h"
#include "formats/ui/TfmtFrame.h"
#include "mail/ui/TEmailPage.h"
#include "widgets/TRadioGroup.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class KeyboardAndLayoutTest : public WindowTest {
protected:
    TMainFrm& shown()
    {
        makeDataFolder();
        TMainFrm& w = start();
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        return w;
    }
};

// Every page fits the smallest window without a horizontal scroll bar, and
// every token is readable in full.
TEST_F(KeyboardAndLayoutTest, EveryPageFitsTheSmallestWindow)
{
    TMainFrm& w = shown();
    w.resize(w.minimumSize());
    EXPECT_EQ(w.minimumSize(), QSize(585, 463));
    for (int page = 0; page < w.PageControl1->count(); ++page) {
        w.PageControl1->setCurrentIndex(page);
        QCoreApplication::processEvents();
        if (auto* area = qobject_cast<QScrollArea*>(w.PageControl1->widget(page))) {
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << w.PageControl1->tabText(page).toStdString();
        }
    }
    w.PageControl1->setCurrentIndex(2);
    for (TfmtFrame* frame : w.FFrames) {
        w.TSData->PCDataFormat->setCurrentWidget(frame);
        QCoreApplication::processEvents();
        TTokenList* list = frame->lbTokens;
        for (int i = 0; i < list->count(); ++i) {
            const QRect cell = list->visualItemRect(list->item(i));
            EXPECT_TRUE(list->viewport()->rect().contains(cell)) << list->item(i)->text().toStdString() << " is cut";
            EXPECT_GE(cell.width(), list->fontMetrics().horizontalAdvance(list->item(i)->text()))
                << list->item(i)->text().toStdString();
        }
    }
}

// Enter or Space on a selected token inserts it, as a double-click does.
TEST_F(KeyboardAndLayoutTest, TokensByKeyboard)
{
    TMainFrm& w = shown();
    w.PageControl1->setCurrentIndex(2);
    TfmtFrame* frame = w.FFrames[0];
    w.TSData->PCDataFormat->setCurrentWidget(frame);
    QTest::mouseClick(frame->btnClear, Qt::LeftButton);
    frame->lbTokens->setCurrentRow(0);
    for (int i = 0; i < 2; ++i)
        emit frame->lbTokens->itemDoubleClicked(frame->lbTokens->currentItem());
    const QString byMouse = frame->ebFormatString->toPlainText();
    ASSERT_FALSE(byMouse.isEmpty());

    QTest::mouseClick(frame->btnClear, Qt::LeftButton);
    frame->lbTokens->setFocus();
    QTest::keyClick(frame->lbTokens, Qt::Key_Return);
    QTest::keyClick(frame->lbTokens, Qt::Key_Space);
    EXPECT_EQ(frame->ebFormatString->toPlainText(), byMouse);
}

// On "EMail Settings" Tab goes first to the transport and lands on the chosen
// one; scroll areas are no tab stops.
TEST_F(KeyboardAndLayoutTest, TabOrderFollowsThePage)
{
    TMainFrm& w = shown();
    w.PageControl1->setCurrentWidget(w.PageControl1->widget(3));
    QCoreApplication::processEvents();
    w.PageControl1->tabBar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.TSEmail->rgTransport->button(1)) << "POP3/SMTP is chosen";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.TSEmail->ebUpdateInterval);
    for (QScrollArea* area : w.findChildren<QScrollArea*>())
        EXPECT_EQ(area->focusPolicy(), Qt::NoFocus) << area->objectName().toStdString();
}

// Alt keys on the bottom bar and the pages; Ctrl+S saves.
TEST_F(KeyboardAndLayoutTest, MnemonicsAndSave)
{
    TMainFrm& w = shown();
    for (QPushButton* button : {w.btnSaveSettings, w.btnStart, w.btnStop, w.btnExit})
        EXPECT_TRUE(button->text().contains(QLatin1Char('&'))) << button->text().toStdString();
    for (int page = 0; page < w.PageControl1->count(); ++page)
        EXPECT_TRUE(w.PageControl1->tabText(page).contains(QLatin1Char('&')));
    QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(w.PageControl1->currentIndex(), 3);

    w.TSFile->ebRaw->setText(QStringLiteral("X-"));
    ASSERT_TRUE(w.FConfigChanged);
    QTest::keySequence(&w, QKeySequence::Save);
    EXPECT_FALSE(w.FConfigChanged);
    EXPECT_TRUE(readSettings().contains("\nPrefixRaw=X-\n"));
}

// A screen reader hears the previews' and the output folder's text, the
// token lists' names, and no hidden transport tab.
TEST_F(KeyboardAndLayoutTest, WhatAScreenReaderIsTold)
{
    TMainFrm& w = shown();
    auto name = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    TfmtFrame* frame = w.FFrames[1];
    EXPECT_EQ(name(frame->pnDate), frame->pnDate->text());
    EXPECT_EQ(name(frame->pnTime), frame->pnTime->text());
    EXPECT_FALSE(frame->pnDate->text().isEmpty());
    EXPECT_EQ(name(w.TSFile->pnPath), w.TSFile->pnPath->text());
    EXPECT_EQ(name(w.tbAdvanced->GroupBox8->pnSQLDateTimeFormat), w.tbAdvanced->GroupBox8->pnSQLDateTimeFormat->text());
    EXPECT_FALSE(name(frame->lbTokens).isEmpty());

    w.PageControl1->setCurrentIndex(3);
    QCoreApplication::processEvents();
    QTabBar* tabs = w.TSEmail->PageControl2->tabBar();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs);
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* tab = bar->child(i);
        const bool shownTab = w.TSEmail->PageControl2->isTabVisible(i);
        EXPECT_EQ(tab->state().invisible, !shownTab) << tab->text(QAccessible::Name).toStdString();
    }
}

} // namespace
