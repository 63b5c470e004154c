/*
 * Tests the unsaved-changes mark and what depends on it: every bound control raises it, saving or
 * a Yes answer on close clears it, and program writes of an unchanged value leave it alone.
 * expectClean and expectChanged check the mark's three signs together: the flag, the caption
 * suffix and the Save button. Other tests cover start-up with a missing or blocked data folder,
 * where fake.boxes is told of each box before it appears. The last test covers the menu that opens
 * a window on another server through injected callables.
 */
#include "app/TAdvancedPage.h"
#include "app/WindowFixture.h"
#include "formats/ui/TDataFormatPage.h"
#include "formats/ui/TFilePage.h"
#include "formats/ui/TfmtFrame.h"
#include "logview/ui/TLogPage.h"
#include "mail/ui/TEmailPage.h"
#include "support/UserTexts.h"
#include "widgets/TRadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using MainWindowTest = WindowTest;

// Brings the pages that hold a control to the front, as a user would.
void reveal(QWidget* control)
{
    // Walks from the control up to the window. At each level whose parent is a QStackedWidget, as
    // a tab widget's pages are, it makes that ancestor current, so nested tabs all come to the
    // front.
    for (QWidget* w = control; w; w = w->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
            stack->setCurrentWidget(w);
    QCoreApplication::processEvents();  // lets the newly shown page lay itself out
}

// The flag, the caption and the Save button must all agree that nothing is pending.
void expectClean(TMainFrm& w)
{
    EXPECT_FALSE(w.FConfigChanged);
    EXPECT_EQ(w.windowTitle(), w.FCaptionBase);
    EXPECT_FALSE(w.btnSaveSettings->isEnabled());
}

// Changed means the flag is set, the caption carries the changed suffix and Save is enabled.
void expectChanged(TMainFrm& w)
{
    EXPECT_TRUE(w.FConfigChanged);
    EXPECT_EQ(w.windowTitle(), w.FCaptionBase + UserText::kChangedSuffix);
    EXPECT_TRUE(w.btnSaveSettings->isEnabled());
}

TEST_F(MainWindowTest, StartUpEndsCleanWithTheVersionInTheCaption)
{
    writeSettings(fixture("custom.ini"));
    TMainFrm& w = start();
    EXPECT_EQ(w.FCaptionBase, UserText::kCaption);
    // Loading the custom settings must not leave the mark set, and their transport must be loaded
    // as 1.
    expectClean(w);
    EXPECT_EQ(w.FDataPath, dataPath());
    EXPECT_EQ(w.TSEmail->FTransport, 1);
}

TEST_F(MainWindowTest, ProgramFileWithoutVersion)
{
    makeDataFolder();
    fake.programFile.version.clear();
    // With no version, the caption ends at the "V" that precedes it.
    EXPECT_EQ(start().windowTitle(), QStringLiteral("Telvara Administrator V"));
}

// The Combined prefix has no setting: the box only shows what the service uses.
TEST_F(MainWindowTest, CombinedPrefixIsDisplayOnly)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    // Typing into the read-only box changes neither its text nor the mark.
    QTest::keyClicks(w.TSFile->Edit1, QStringLiteral("x"));
    EXPECT_EQ(w.TSFile->Edit1->text(), QStringLiteral("C-"));
    EXPECT_TRUE(w.TSFile->Edit1->isReadOnly());
    EXPECT_TRUE(w.TSFile->Edit1->toolTip().contains(QStringLiteral("\"C-\"")));
    EXPECT_FALSE(w.FConfigChanged);
}

TEST_F(MainWindowTest, EveryBoundControlRaisesTheMarkAndSavingClearsIt)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    TEmailPage* mail = w.TSEmail;
    TFilePage* file = w.TSFile;

    // Each entry holds a name for the trace, the control to bring to the front, and the user
    // action that edits it.
    std::vector<std::tuple<QString, QWidget*, std::function<void()>>> edits;
    for (QLineEdit* edit : {file->ebRaw, file->ebLog, file->ebHistory, file->ebAna, file->ebSer,
                            file->ebSuffixRaw, file->ebSuffixLog, file->ebSuffixHis, file->ebSuffixAna,
                            file->ebSuffixSer, file->ebSuffixComb, mail->ebUpdateInterval, mail->ebSMTP_TO,
                            mail->ebSMTP_FROM, mail->ebSMTPServer, mail->ebSMTPAccount, mail->ebSMTPPassword,
                            mail->ebSMTPPort, mail->ebPOP3Server, mail->ebPOP3Account, mail->ebPOP3Password,
                            mail->ebPOP3Port, mail->ebIMAP4Server, mail->ebIMAP4Account, mail->ebIMAP4Password,
                            mail->ebIMAP4Port, mail->ebMAPI_To})
        edits.emplace_back(edit->objectName(), edit, [edit] { QTest::keyClicks(edit, QStringLiteral("x")); });
    for (QCheckBox* box : {w.TSLog->cbVerbose, file->cbMultiRaw, w.tbAdvanced->cbWorkOffline,
                           w.tbAdvanced->cbFormatterDisable})
        edits.emplace_back(box->objectName(), box, [box] {
            // On the box's indicator: a wide box takes no click beyond its caption.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        });
    // The unit combo is edited by a key press, as a user would edit it.
    edits.emplace_back(QStringLiteral("cbUpdateUnits"), mail->cbUpdateUnits, [mail] { QTest::keyClick(mail->cbUpdateUnits, Qt::Key_Up); });
    for (TfmtFrame* frame : w.TSData->frames()) {
        const QString name = frame->objectName();
        // Each frame's separators are changed by clicking one of their buttons, and its format
        // string by typing.
        edits.emplace_back(name + QStringLiteral(".rgSep1"), frame, [frame] { QTest::mouseClick(frame->rgSep1->button(2), Qt::LeftButton); });
        edits.emplace_back(name + QStringLiteral(".rgSep2"), frame, [frame] { QTest::mouseClick(frame->rgSep2->button(0), Qt::LeftButton); });
        edits.emplace_back(name + QStringLiteral(".ebFormatString"), frame, [frame] { QTest::keyClicks(frame->ebFormatString, QStringLiteral("x")); });
    }

    // reveal shows the control first so clicks and keys reach it. The mark is then cleared, so
    // each control must raise it by itself. SCOPED_TRACE names the entry in any failure.
    for (const auto& [name, control, edit] : edits) {
        SCOPED_TRACE(name.toStdString());
        reveal(control);
        w.SetConfigChanged(false);
        edit();
        expectChanged(w);
    }

    // An "x" after each port leaves a port that the service refuses: saved, and named.
    fake.boxes.expect(QStringLiteral("Saved, but the service will refuse: SMTP port \"25x\" (a whole number from 1 to "
                                     "65535); POP3 port \"110x\" (a whole number from 1 to 65535); IMAP4 port \"143x\" "
                                     "(a whole number from 1 to 65535); update interval \"1x\" (a whole number from 1 "
                                     "to 87840)"));
    // Saving goes ahead despite the invalid values typed above, shows the one warning that names
    // them, and clears the mark. "R-x" is the loaded "R-" followed by the typed "x".
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
    expectClean(w);
    EXPECT_TRUE(readSettings().contains("\nPrefixRaw=R-x\n"));
}

TEST_F(MainWindowTest, ProgramChangesToTheSameValueAreNoChange)
{
    makeDataFolder();
    TMainFrm& w = start();
    // Writing back each control's current value must not count as a change.
    w.TSFile->ebRaw->setText(w.TSFile->ebRaw->text());
    w.TSData->fmtFrameDig->rgSep1->setItemIndex(w.TSData->fmtFrameDig->rgSep1->itemIndex());
    w.TSLog->cbVerbose->setChecked(w.TSLog->cbVerbose->isChecked());
    w.TSEmail->cbUpdateUnits->setCurrentIndex(0);  // the program's choice, not the user's
    expectClean(w);

    w.TSFile->ebRaw->setText(QStringLiteral("Z-"));  // a program change runs the same handler as a user's
    expectChanged(w);
}

TEST_F(MainWindowTest, ClosingWithoutChangesAsksNothing)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    // close() returns true when the window may close. With nothing pending, no box is shown at
    // all.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(fake.boxes.shown().empty());
}

TEST_F(MainWindowTest, EveryAnswerToTheCloseQuestion)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    w.TSFile->ebRaw->setText(QStringLiteral("Z-"));

    // Cancel keeps the window open with the mark still set. The question is also checked for its
    // title and its three buttons.
    fake.boxes.expect(UserText::kSaveChangesQuestion, BoxAnswer::Cancel);
    EXPECT_FALSE(w.close());
    expectChanged(w);
    const MessageBox question = fake.boxes.shown().back();
    EXPECT_EQ(question.title, UserText::kWarningTitle);
    EXPECT_EQ(question.buttons, BoxButtons::YesNoCancel);

    // Exit behaves like closing the window.
    fake.boxes.expect(UserText::kSaveChangesQuestion, BoxAnswer::Cancel);
    // Exit goes through the same question, so Cancel again leaves the window visible.
    QTest::mouseClick(w.btnExit, Qt::LeftButton);
    EXPECT_TRUE(w.isVisible());

    // Yes with a read-only file: both warnings, and the window stays.
    QFile::remove(settingsPath());
    // The settings file is replaced by one known line and made read-only, so the save that a Yes
    // answer starts fails.
    writeSettings("[FILE]\nPrefixRaw=R-\n");
    ASSERT_EQ(::chmod(QFile::encodeName(settingsPath()).constData(), 0444), 0);
    fake.boxes.expect(UserText::kSaveChangesQuestion, BoxAnswer::Yes);
    fake.boxes.expect(withReason(UserText::kCannotWriteSettings, "Permission denied"));
    fake.boxes.expect(QStringLiteral("Unable to save changes, please check file permissions"));
    // With the save failed, close() returns false, the mark stays and the file keeps its single
    // line.
    EXPECT_FALSE(w.close());
    expectChanged(w);
    EXPECT_EQ(readSettings(), QByteArray("[FILE]\nPrefixRaw=R-\n"));

    // No closes without touching the file.
    fake.boxes.expect(UserText::kSaveChangesQuestion, BoxAnswer::No);
    // No closes at once and leaves the read-only file as it was.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(readSettings(), QByteArray("[FILE]\nPrefixRaw=R-\n"));
}

TEST_F(MainWindowTest, AnsweringYesSavesAndCloses)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();
    w.TSFile->ebRaw->setText(QStringLiteral("Z-"));
    fake.boxes.expect(UserText::kSaveChangesQuestion, BoxAnswer::Yes);
    // Yes writes the new prefix before the window is allowed to close.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(readSettings().contains("\nPrefixRaw=Z-\n"));
}

TEST_F(MainWindowTest, MissingSharedFolderGreetsAndCreatesIt)
{
    // Without makeDataFolder the shared folder is missing. Start-up greets the user, creates the
    // folder and carries on loading.
    fake.boxes.expect(UserText::kGreeting);
    TMainFrm& w = start();
    EXPECT_TRUE(QFileInfo(dataPath()).isDir());
    EXPECT_EQ(w.FDataPath, dataPath());
    EXPECT_EQ(w.TSFile->ebRaw->text(), QStringLiteral("R-"));  // loading went on
    expectClean(w);
}

TEST_F(MainWindowTest, NoBaseFolderEndsStartUpWithTheDesignValues)
{
    // Without a base folder, start-up shows four boxes and ends without loading anything.
    fake.appData.base.reset();
    fake.boxes.expect(UserText::kNoSharedDataPath);
    fake.boxes.expect(UserText::kGreeting);
    fake.boxes.expect(UserText::kNoSharedDataPath);
    fake.boxes.expect(UserText::kNoSharedArea);
    TMainFrm& w = start();

    const auto& shown = fake.boxes.shown();
    // Exactly four boxes: the first is an error, the third has no icon and a plain title, and the
    // fourth has the error title.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].icon, BoxIcon::Error);
    EXPECT_EQ(shown[2].icon, BoxIcon::None);
    EXPECT_EQ(shown[2].title, QStringLiteral("telvara-admin"));
    EXPECT_EQ(shown[3].title, UserText::kErrorTitle);
    EXPECT_TRUE(w.FDataPath.isEmpty());
    // The design value "RAW-" remains because nothing was loaded, and the caption has no changed
    // suffix.
    EXPECT_EQ(w.TSFile->ebRaw->text(), QStringLiteral("RAW-"));
    EXPECT_EQ(w.windowTitle(), UserText::kCaption);
    EXPECT_FALSE(w.btnSaveSettings->isEnabled());
}

TEST_F(MainWindowTest, PlainFileInThePlaceOfTheProductFolder)
{
    // An empty plain file is created where the product folder must go, so creating that folder
    // fails with "File exists".
    ASSERT_TRUE(QDir().mkpath(base.path() + QStringLiteral("/Kestrane")));
    QFile blocker(base.path() + QStringLiteral("/Kestrane/Telvara"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fake.boxes.expect(UserText::kGreeting);
    fake.boxes.expect(UserText::kProductFolderFailed + dataPath() +
                      QStringLiteral("\nFile exists: ") + dataPath());
    fake.boxes.expect(UserText::kNoSharedArea);
    // Start-up ends with no data path, after the greeting, the folder failure naming the path, and
    // the no-shared-area error.
    EXPECT_TRUE(start().FDataPath.isEmpty());
}

// "Other machine" offers the servers administered before and starts a
// window of its own on the one chosen, with --host as one argument.
TEST_F(MainWindowTest, OtherMachineOpensAWindowOnARecentServer)
{
    makeDataFolder();
    TMainFrm& w = start();
    QStringList started;
    // The host list and the launcher are replaced by callables, so no real history is read and no
    // process is started. The launcher reports success.
    w.RecentHostList = [] { return QStringList{QStringLiteral("alice@gateway:2222"), QStringLiteral("backup")}; };
    w.StartAnotherWindow = [&](const QStringList& arguments) {
        started = arguments;
        return true;
    };
    // FillOtherMachines rebuilds the menu with one action per host, in list order.
    w.FillOtherMachines();
    const QList<QAction*> offered = w.btnOtherMachine->menu()->actions();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0]->text(), QStringLiteral("alice@gateway:2222"));
    offered[0]->trigger();
    // The host string goes as its own argument after --host, not joined to it.
    EXPECT_EQ(started, (QStringList{QStringLiteral("--host"), QStringLiteral("alice@gateway:2222")}));

    // With no recent hosts, the menu keeps one disabled entry instead of being left empty.
    w.RecentHostList = [] { return QStringList(); };
    w.FillOtherMachines();
    ASSERT_EQ(w.btnOtherMachine->menu()->actions().size(), 1);
    EXPECT_FALSE(w.btnOtherMachine->menu()->actions()[0]->isEnabled());
}

} // namespace
