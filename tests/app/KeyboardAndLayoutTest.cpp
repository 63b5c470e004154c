// The window at its smallest size, by keyboard, and through a screen
// reader's interface.
#include "app/TAdvancedPage.h"
#include "app/WindowFixture.h"
#include "database/ui/TDatabaseGroup.h"
#include "formats/ui/TDataFormatPage.h"
#include "formats/ui/TFilePage.h"
#include "formats/ui/TfmtFrame.h"
#include "gps/ui/TGpsGroup.h"
#include "logview/ui/TLogFindBar.h"
#include "logview/ui/TLogPage.h"
#include "logview/ui/TLogView.h"
#include "mail/ui/TEmailPage.h"
#include "widgets/TRadioGroup.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QToolButton>
#include <map>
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
    // Shrinks the window to its minimum and then pins that minimum, so every check below runs at
    // one known size.
    w.resize(w.minimumSize());
    EXPECT_EQ(w.minimumSize(), QSize(585, 463));
    // Only pages that are scroll areas are checked. A horizontal range whose maximum is 0 means
    // the content is no wider than the viewport.
    for (int page = 0; page < w.PageControl1->count(); ++page) {
        w.PageControl1->setCurrentIndex(page);
        // processEvents lets the newly current page lay itself out before its scroll range is
        // read.
        QCoreApplication::processEvents();
        if (auto* area = qobject_cast<QScrollArea*>(w.PageControl1->widget(page))) {
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << w.PageControl1->tabText(page).toStdString();
        }
    }
    // Index 2 is the Data Format page. Each format frame is made current in turn so that its token
    // list has its real geometry when measured.
    w.PageControl1->setCurrentIndex(2);
    for (TfmtFrame* frame : w.TSData->frames()) {
        w.TSData->PCDataFormat->setCurrentWidget(frame);
        QCoreApplication::processEvents();
        TTokenList* list = frame->lbTokens;
        for (int i = 0; i < list->count(); ++i) {
            const QRect cell = list->visualItemRect(list->item(i));
            // The first check fails if a token's cell reaches past the visible viewport. The
            // second fails if the cell is narrower than the token's text drawn in the list's own
            // font.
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
    TfmtFrame* frame = w.TSData->frames()[0];
    w.TSData->PCDataFormat->setCurrentWidget(frame);
    // Clearing first makes the mouse run and the keyboard run both start from an empty format
    // string.
    QTest::mouseClick(frame->btnClear, Qt::LeftButton);
    frame->lbTokens->setCurrentRow(0);
    // Two double-clicks on row 0 give the string that two insertions produce. The keyboard run
    // below must match it with one Return and one Space.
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
    // Tab starts from the page's own tab bar, so the first stop is the first control in the page's
    // focus order.
    w.PageControl1->tabBar()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.TSEmail->rgTransport->button(1)) << "POP3/SMTP is chosen";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // A second Tab leaves the radio group and reaches the update-interval box, so no other
    // transport button takes a stop of its own.
    EXPECT_EQ(QApplication::focusWidget(), w.TSEmail->ebUpdateInterval);
    // Every scroll area in the window is checked, because a focusable scroll area would add a Tab
    // stop that shows nothing to the user.
    for (QScrollArea* area : w.findChildren<QScrollArea*>())
        EXPECT_EQ(area->focusPolicy(), Qt::NoFocus) << area->objectName().toStdString();
}

// The mnemonic letters of what the window shows now, with whose they are.
std::multimap<QChar, QString> visibleMnemonics(QWidget* window)
{
    // Keys are lower-cased characters, so Alt+S and Alt+s count as one key. Values are the owner's
    // text without '&', so a failure can name each control.
    std::multimap<QChar, QString> found;
    // Records only the first mnemonic in a text. A "&&" is a literal ampersand and is stepped
    // over, and a '&' in last place is never read because i + 1 must stay in range. Example: "Save
    // && E&xit" skips the pair at 5 and records 'x' for "Save  Exit".
    auto add = [&](const QString& text) {
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != QLatin1Char('&'))
                continue;
            if (text[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            found.emplace(text[i + 1].toLower(), QString(text).remove(QLatin1Char('&')));
            return;
        }
    };
    // isVisibleTo(window) leaves out controls on pages and tabs that are not current, so only what
    // is reachable at the same moment is compared.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        // Buttons always count. Labels count only with a buddy, since a label's mnemonic acts
        // through its buddy. Tab bars add the text of each visible tab.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(button->text());
        else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
            add(label->text());
        else if (auto* bar = qobject_cast<QTabBar*>(widget))
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    add(bar->tabText(i));
    }
    return found;
}

// Each Alt key does one thing wherever the user is: every mnemonic is unique
// among what is visible at once, on every page, inner tab and transport.
TEST_F(KeyboardAndLayoutTest, EveryMnemonicIsUniqueOnEveryPage)
{
    TMainFrm& w = shown();
    fake.boxes.answerEveryBox();  // the MAPI test of the Exchange transport reports its failure
    auto check = [&](const QString& where) {
        QCoreApplication::processEvents();
        const auto found = visibleMnemonics(&w);
        // Visits each distinct key once: upper_bound jumps past every entry equal to the current
        // key. Example: {a: "Save", a: "About", b: "Back"} collects "Save, About" for a and fails
        // once, then "Back" alone for b passes.
        for (auto it = found.begin(); it != found.end(); it = found.upper_bound(it->first)) {
            QStringList owners;
            for (auto same = found.equal_range(it->first); same.first != same.second; ++same.first)
                owners << same.first->second;
            EXPECT_EQ(owners.size(), 1) << where.toStdString() << ": Alt+" << QString(it->first).toStdString() << " for "
                                        << owners.join(QStringLiteral(", ")).toStdString();
        }
        // Returns the total number of mnemonics found, so a caller can check that the scan saw
        // anything at all.
        return found.size();
    };
    w.PageControl1->setCurrentIndex(0);
    w.TSLog->ShowFindBar();
    // The Log page with its find bar open must show at least 20 mnemonics. This guards against a
    // scan that finds nothing and so passes trivially.
    EXPECT_GE(check(QStringLiteral("Log with its find bar")), 20u);
    w.PageControl1->setCurrentIndex(1);
    check(QStringLiteral("File"));
    w.PageControl1->setCurrentIndex(2);
    for (int tab = 0; tab < w.TSData->PCDataFormat->count(); ++tab) {
        w.TSData->PCDataFormat->setCurrentIndex(tab);
        check(QStringLiteral("Data Format, tab %1").arg(tab));
    }
    w.PageControl1->setCurrentIndex(3);
    TEmailPage* mail = w.TSEmail;
    // Each transport is clicked in turn, because the choice changes which server tabs are in the
    // bar. The order ends on transport 0.
    for (int transport : {1, 2, 0}) {
        QTest::mouseClick(mail->rgTransport->button(transport), Qt::LeftButton);
        // Every inner tab is visited under each transport, and the tab's text names the place in a
        // failure.
        for (int tab = 0; tab < mail->PageControl2->count(); ++tab) {
            mail->PageControl2->setCurrentIndex(tab);
            check(QStringLiteral("EMail Settings, %1").arg(mail->PageControl2->tabText(tab)));
        }
    }
    w.PageControl1->setCurrentIndex(4);
    check(QStringLiteral("Advanced Settings"));
}

// Each label of the mail forms names its box and takes the user there.
TEST_F(KeyboardAndLayoutTest, MailLabelsLeadToTheirBoxes)
{
    TMainFrm& w = shown();
    // Alt+M opens the EMail Settings page, which also exercises that page tab's own mnemonic.
    QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier);
    TEmailPage* mail = w.TSEmail;
    for (QWidget* tab : {mail->tsSMTP, mail->TsPOP, mail->tsIMAP4, mail->tsMapi})
        for (QLabel* label : tab->findChildren<QLabel*>()) {
            // Labels with no text and the three that only display information are skipped. Every
            // other label on the four server tabs needs both a buddy and an Alt key.
            if (label->text().isEmpty() || label == mail->lbProfileInUse || label == mail->imgTest
                || label == mail->pnMAPIPROFILE)
                continue;
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
            EXPECT_TRUE(label->text().contains(QLatin1Char('&'))) << label->text().toStdString();
        }
    // The SMTP tab is made current and laid out so its boxes are visible and their labels'
    // mnemonics can act.
    mail->PageControl2->setCurrentWidget(mail->tsSMTP);
    QCoreApplication::processEvents();
    for (const auto& [key, box] : {std::pair(Qt::Key_A, mail->ebSMTP_TO), std::pair(Qt::Key_R, mail->ebSMTP_FROM),
                                   std::pair(Qt::Key_P, mail->ebSMTPPort), std::pair(Qt::Key_K, mail->ebUpdateInterval)}) {
        // Each Alt key is sent to whatever has focus now, as a user would type it, and focus must
        // then move to the label's box. Alt+K must reach the update interval even from the SMTP
        // tab.
        QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), box) << box->objectName().toStdString();
    }
}

// On "Log", Tab goes as the page reads: the log, the find bar, then the
// buttons left to right and the verbose switch under them.
TEST_F(KeyboardAndLayoutTest, LogPageTabOrderFollowsTheScreen)
{
    TMainFrm& w = shown();
    w.PageControl1->setCurrentIndex(0);
    TLogPage* log = w.TSLog;
    // Starts at the log text and records where each Tab lands until focus leaves the page. Twelve
    // presses exceed the 11 stops expected with the find bar open, so a correct order always
    // reaches the step that leaves the page.
    auto order = [&] {
        QList<QWidget*> visited;
        log->MemoMessage->setFocus();
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (!log->isAncestorOf(QApplication::focusWidget()))
                break;
            visited << QApplication::focusWidget();
        }
        return visited;
    };
    // Without the find bar, the log's own buttons follow the log text directly.
    EXPECT_EQ(order(), (QList<QWidget*>{log->btnRefreshLog, log->cbFollow, log->btnClearLog, log->cbVerbose}));
    log->ShowFindBar();
    TLogFindBar* bar = log->FindBar;
    // Opening the find bar puts its seven controls between the log text and the page's buttons.
    EXPECT_EQ(order(), (QList<QWidget*>{bar->ebFind, bar->btnPrevious, bar->btnNext, bar->btnClose,
                                        bar->cbRegularExpression, bar->cbMatchCase, bar->cbOnlyMatching,
                                        log->btnRefreshLog, log->cbFollow, log->btnClearLog, log->cbVerbose}));
    // Alt+W is Follow's alone now.
    QTest::keyClick(&w, Qt::Key_W, Qt::AltModifier);
    QTRY_VERIFY(log->cbFollow->isChecked());  // a mnemonic clicks as a user would, with its short delay
}

// Controls that change nothing in sight say what they are for.
TEST_F(KeyboardAndLayoutTest, QuietControlsExplainThemselves)
{
    TMainFrm& w = shown();
    // Every check box in the options group needs some tooltip. The SQL box and the map button are
    // then checked for specific text.
    for (QCheckBox* box : w.tbAdvanced->GBOptions->findChildren<QCheckBox*>())
        EXPECT_FALSE(box->toolTip().isEmpty()) << box->text().toStdString();
    EXPECT_TRUE(w.tbAdvanced->cbEnableSQL->toolTip().contains(QStringLiteral("Switched off")));
    EXPECT_EQ(w.tbAdvanced->GroupBox4->btnMap->toolTip(), QStringLiteral("Show on map"));
}

// Alt keys on the bottom bar and the pages; Ctrl+S saves.
TEST_F(KeyboardAndLayoutTest, MnemonicsAndSave)
{
    TMainFrm& w = shown();
    // The four bottom-bar buttons and every page tab must each carry a '&', that is, an Alt key.
    for (QPushButton* button : {w.btnSaveSettings, w.btnStart, w.btnStop, w.btnExit})
        EXPECT_TRUE(button->text().contains(QLatin1Char('&'))) << button->text().toStdString();
    for (int page = 0; page < w.PageControl1->count(); ++page)
        EXPECT_TRUE(w.PageControl1->tabText(page).contains(QLatin1Char('&')));
    QTest::keyClick(&w, Qt::Key_M, Qt::AltModifier);
    // Alt+M must select page 3, EMail Settings.
    EXPECT_EQ(w.PageControl1->currentIndex(), 3);

    w.TSFile->ebRaw->setText(QStringLiteral("X-"));
    // ASSERT stops the test here if a program setText did not raise the mark, since the save check
    // below would then prove nothing.
    ASSERT_TRUE(w.FConfigChanged);
    // QKeySequence::Save is the platform's save shortcut. After it, the mark must be gone and the
    // file must hold the new prefix.
    QTest::keySequence(&w, QKeySequence::Save);
    EXPECT_FALSE(w.FConfigChanged);
    // The newlines on both sides make the match a whole line, so only a complete PrefixRaw line
    // with exactly X- satisfies it.
    EXPECT_TRUE(readSettings().contains("\nPrefixRaw=X-\n"));
}

// A screen reader hears the previews' and the output folder's text, the
// token lists' names, and no hidden transport tab.
TEST_F(KeyboardAndLayoutTest, WhatAScreenReaderIsTold)
{
    TMainFrm& w = shown();
    // The name is what the accessibility interface reports, which is what a screen reader
    // announces.
    auto name = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    TfmtFrame* frame = w.TSData->frames()[1];
    EXPECT_EQ(name(frame->pnDate), frame->pnDate->text());
    EXPECT_EQ(name(frame->pnTime), frame->pnTime->text());
    // The date preview must not be empty, so the name check above is not a match between two empty
    // strings.
    EXPECT_FALSE(frame->pnDate->text().isEmpty());
    EXPECT_EQ(name(w.TSFile->pnPath), w.TSFile->pnPath->text());
    EXPECT_EQ(name(w.tbAdvanced->GroupBox8->pnSQLDateTimeFormat), w.tbAdvanced->GroupBox8->pnSQLDateTimeFormat->text());
    EXPECT_FALSE(name(frame->lbTokens).isEmpty());

    w.PageControl1->setCurrentIndex(3);
    QCoreApplication::processEvents();
    QTabBar* tabs = w.TSEmail->PageControl2->tabBar();
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs);
    // Each accessible child of the inner tab bar is matched by index with the tab widget's
    // visibility. A tab taken out of the bar must therefore also be reported invisible.
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* tab = bar->child(i);
        const bool shownTab = w.TSEmail->PageControl2->isTabVisible(i);
        EXPECT_EQ(tab->state().invisible, !shownTab) << tab->text(QAccessible::Name).toStdString();
    }
}

} // namespace
