/*
 * Drives the real main window through the WindowTest fixture to check how settings load and save.
 * It covers the defaults when no file exists, a byte-for-byte round trip of a full file, and how
 * odd stored values are read and written back. It also covers what happens when the file cannot be
 * read or written, is too large, or its folder is held by another program. Each test prepares the
 * data folder or file, calls start() to build a window that loads it, inspects widgets, then saves
 * and compares the file. Boxes a test expects are declared with expect() before the step that
 * shows them, and window.reset() drops a window before the next start().
 */
#include "app/TAdvancedPage.h"
#include "app/WindowFixture.h"
#include "database/ui/T_DB.h"
#include "formats/ui/TDataFormatPage.h"
#include "formats/ui/TFilePage.h"
#include "formats/ui/TfmtFrame.h"
#include "gps/ui/TGpsGroup.h"
#include "logview/ui/TLogPage.h"
#include "mail/ui/TEmailPage.h"
#include "settings/ProfileFile.h"
#include "support/UserTexts.h"
#include "widgets/TRadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using SettingsWindowTest = WindowTest;

TEST_F(SettingsWindowTest, NoFileLoadsEveryDefault)
{
    // An existing but empty data folder: the window finds no settings file and, as checked next,
    // shows no box.
    makeDataFolder();
    TMainFrm& w = start();
    EXPECT_TRUE(fake.boxes.shown().empty());
    EXPECT_EQ(w.TSEmail->ebUpdateInterval->text(), QStringLiteral("1"));
    EXPECT_EQ(w.TSEmail->cbUpdateUnits->currentText(), UserText::kDays);
    EXPECT_FALSE(w.TSEmail->cbLeaveOnServer->isChecked());
    EXPECT_EQ(w.TSEmail->FTransportName, UserText::kTransportPop3);
    EXPECT_EQ(w.TSEmail->lbProfileInUse->text(), QStringLiteral("Profile not set"));
    QStringList prefixes, suffixes;
    for (QLineEdit* e : {w.TSFile->ebRaw, w.TSFile->ebLog, w.TSFile->ebHistory, w.TSFile->ebAna, w.TSFile->ebSer})
        prefixes << e->text();
    for (QLineEdit* e : {w.TSFile->ebSuffixRaw, w.TSFile->ebSuffixLog, w.TSFile->ebSuffixHis, w.TSFile->ebSuffixAna,
                         w.TSFile->ebSuffixSer, w.TSFile->ebSuffixComb})
        suffixes << e->text();
    // The prefixes of five file kinds and the suffixes of six; the combined prefix has no key and
    // is checked on its own.
    EXPECT_EQ(prefixes.join(QLatin1Char(' ')), QStringLiteral("R- L- H- A- S-"));
    EXPECT_EQ(suffixes.join(QLatin1Char(' ')), QStringLiteral(".TXT .TXT .TXT .TXT .TXT .TXT"));
    EXPECT_EQ(w.TSFile->Edit1->text(), QStringLiteral("C-"));  // no key holds the Combined prefix
    EXPECT_EQ(w.TSFile->pnPath->text(), QStringLiteral("C:\\TelvaraData\\TelvaraLogs"));
    EXPECT_EQ(w.TSFile->rgGenIdx->itemIndex(), 0);
    EXPECT_EQ(w.DB->ConnectionString, QString());
    EXPECT_EQ(w.tbAdvanced->GroupBox4->ebTargetLatitude->text(), QStringLiteral("-37.834900"));
    for (TfmtFrame* frame : w.TSData->frames()) {
        EXPECT_EQ(frame->rgSep1->itemIndex(), 0);
        EXPECT_EQ(frame->rgSep2->itemIndex(), 1);  // the stored default, not the designed one
        EXPECT_EQ(frame->ebDate->text(), QStringLiteral("dd/mm/yy"));
    }
    EXPECT_EQ(w.TSData->fmtFrameSer->ebFormatString->toPlainText(),
              QStringLiteral("[ESN][SEP1][DATE][SEP2][TIME][SEP1][PARAM1][SEP1][PARAM2]"));
}

TEST_F(SettingsWindowTest, FirstSaveWritesEveryKeyInOrder)
{
    makeDataFolder();
    TMainFrm& w = start();
    ASSERT_TRUE(w.SaveSettings());
    // The first save writes every key in the table's write order, so the whole file is compared
    // against a fixture.
    EXPECT_EQ(readSettings(), fixture("first-save.ini"));
    struct stat st {};
    // Only the permission bits of the saved file are compared.
    ASSERT_EQ(::stat(QFile::encodeName(settingsPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);  // owner and group only: it holds passwords
}

TEST_F(SettingsWindowTest, FullFileLoadsAndSavesUnchanged)
{
    // The same fixture with LF and then CRLF line ends; the save must reproduce whichever ending
    // the file used, byte for byte.
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CRLF" : "LF");
        QByteArray custom = fixture("custom.ini");
        if (crlf)
            custom.replace("\n", "\r\n");
        writeSettings(custom);
        TMainFrm& w = start();
        EXPECT_TRUE(fake.boxes.shown().empty());

        EXPECT_EQ(w.TSEmail->cbUpdateUnits->currentIndex(), 0);
        EXPECT_TRUE(w.TSEmail->cbLeaveOnServer->isChecked());
        EXPECT_EQ(w.TSEmail->ebPOP3Password->text(), QStringLiteral("s3cret;=x"));
        EXPECT_EQ(w.TSEmail->ebPOP3Port->text(), QStringLiteral("7995"));  // SSL is set silently
        EXPECT_TRUE(w.TSEmail->cbPOP3SSL->isChecked());
        EXPECT_EQ(w.TSEmail->lbProfileInUse->text(), QStringLiteral("Operations Mailbox"));
        EXPECT_EQ(w.TSData->fmtFrameAna->ebTime->text(), QStringLiteral("h:nn am/pm"));
        EXPECT_EQ(w.TSData->fmtFrameSer->rgSep1->itemIndex(), 2);
        EXPECT_EQ(w.TSFile->pnPath->text(), QStringLiteral("/srv/telvara/out"));
        EXPECT_EQ(w.TSFile->rgGenIdx->itemIndex(), 1);
        EXPECT_TRUE(w.TSFile->cbMergeHis->isChecked());
        EXPECT_TRUE(w.tbAdvanced->cbFormatterDisable->isChecked());
        EXPECT_TRUE(w.TSLog->cbVerbose->isChecked());
        EXPECT_EQ(w.DB->ConnectionString,
                  QStringLiteral("Driver={ODBC Driver 18 for SQL Server};Server=db.example.org;Database=telvara;"));

        ASSERT_TRUE(w.SaveSettings());
        EXPECT_EQ(readSettings(), custom);
        // The window is dropped so the next pass starts a new one that loads that pass's file.
        window.reset();
    }
}

TEST_F(SettingsWindowTest, FirstTimeUseGreetsOnceAndStillLoads)
{
    // A file that still marks first use: the greeting box must show exactly once, and the rest of
    // the file still loads.
    writeSettings("[GENERAL]\nFirstTimeUse=1\n[POP3]\nServer=pop.example.net\n");
    fake.boxes.expect(UserText::kGreeting);
    TMainFrm& w = start();
    ASSERT_EQ(fake.boxes.shown().size(), 1u);
    EXPECT_EQ(fake.boxes.shown()[0].title, QStringLiteral("Telvara"));
    EXPECT_EQ(fake.boxes.shown()[0].icon, BoxIcon::Information);
    EXPECT_EQ(w.TSEmail->ebPOP3Server->text(), QStringLiteral("pop.example.net"));
    ASSERT_TRUE(w.SaveSettings());
    // Saving clears the mark, and it is written as the first key of the first section.
    EXPECT_TRUE(readSettings().startsWith("[GENERAL]\nFirstTimeUse=0\n"));
}

// Each case's file becomes the whole settings file; check may be empty, and savedLine is matched
// as a whole line of the saved file.
struct StoredCase {
    const char* name;
    QByteArray file;
    std::function<void(TMainFrm&)> check;
    const char* savedLine;  // a line the next save must write, or nullptr
};

TEST_F(SettingsWindowTest, StoredValuesAsTheFileHoldsThem)
{
    // The cases below show that a key found under another spelling is written back under that
    // spelling, and that values such as 2 or 0x1 read as true while words such as yes or two fall
    // back to the default. A radio index past the last item clamps to it, one below -1 becomes -1,
    // and a combo index outside the list becomes -1. A transport name is kept as read but saved in
    // upper case, and quotes and outer blanks around a path are dropped.
    const StoredCase cases[] = {
        {"MultiHIs spelling", "[FILE]\nMultiHIs=1\n", [](TMainFrm& w) { EXPECT_TRUE(w.TSFile->cbMultiHis->isChecked()); }, "MultiHIs=1"},
        {"MultiHis spelling", "[FILE]\nMultiHis=1\n", [](TMainFrm& w) { EXPECT_TRUE(w.TSFile->cbMultiHis->isChecked()); }, nullptr},
        {"multihis spelling", "[file]\nmultihis=1\n", [](TMainFrm& w) { EXPECT_TRUE(w.TSFile->cbMultiHis->isChecked()); }, "multihis=1"},
        {"boolean 2", "[DIAG]\nOffline=2\n", [](TMainFrm& w) { EXPECT_TRUE(w.tbAdvanced->cbWorkOffline->isChecked()); }, "Offline=1"},
        {"boolean 0x1", "[DIAG]\nOffline=0x1\n", [](TMainFrm& w) { EXPECT_TRUE(w.tbAdvanced->cbWorkOffline->isChecked()); }, nullptr},
        {"boolean yes is the default", "[EMAIL]\nDeleteEmail=yes\n", [](TMainFrm& w) { EXPECT_FALSE(w.TSEmail->cbLeaveOnServer->isChecked()); }, "DeleteEmail=1"},
        {"integer 0x2", "[FORMAT]\nSeparator1=0x2\n", [](TMainFrm& w) { EXPECT_EQ(w.TSData->fmtFrameDig->rgSep1->itemIndex(), 2); }, "Separator1=2"},
        {"integer two is the default", "[FORMAT]\nSeparator2=two\n", [](TMainFrm& w) { EXPECT_EQ(w.TSData->fmtFrameDig->rgSep2->itemIndex(), 1); }, nullptr},
        {"units -1", "[EMAIL]\nUpdateUnitIdx=-1\n", [](TMainFrm& w) { EXPECT_EQ(w.TSEmail->cbUpdateUnits->currentIndex(), -1); }, "UpdateUnitIdx=-1"},
        {"units 3", "[EMAIL]\nUpdateUnitIdx=3\n", [](TMainFrm& w) { EXPECT_EQ(w.TSEmail->cbUpdateUnits->currentIndex(), -1); }, "UpdateUnitIdx=-1"},
        {"radio above the last", "[FORMAT_ANA]\nSeparator1=7\n", [](TMainFrm& w) { EXPECT_EQ(w.TSData->fmtFrameAna->rgSep1->itemIndex(), 2); }, "Separator1=2"},
        {"radio below -1", "[FORMAT_COMB]\nSeparator2=-3\n", [](TMainFrm& w) { EXPECT_EQ(w.TSData->fmtFrameCombined->rgSep2->itemIndex(), -1); }, "Separator2=-1"},
        {"GenIndex above the last", "[FILE]\nGenIndex=9\n", [](TMainFrm& w) { EXPECT_EQ(w.TSFile->rgGenIdx->itemIndex(), 1); }, "GenIndex=1"},
        {"DeleteEmail 0 checks leave-copy", "[EMAIL]\nDeleteEmail=0\n", [](TMainFrm& w) { EXPECT_TRUE(w.TSEmail->cbLeaveOnServer->isChecked()); }, "DeleteEmail=0"},
        {"SSL with own port", "[POP3]\nSSL=1\nPort=7995\n", [](TMainFrm& w) { EXPECT_EQ(w.TSEmail->ebPOP3Port->text(), QStringLiteral("7995")); }, "Port=7995"},
        {"transport name kept", "[EMAIL]\nTransport=pop3/smtp\n", [](TMainFrm& w) { EXPECT_EQ(w.TSEmail->FTransportName, QStringLiteral("pop3/smtp")); }, "Transport=POP3/SMTP"},
        {"path in quotes and blanks", "[FILE]\nPath =  \"D:\\Out put\"  \n", [](TMainFrm& w) { EXPECT_EQ(w.TSFile->pnPath->text(), QStringLiteral("D:\\Out put")); }, "Path=D:\\Out put"},
        {"write-only keys start unchecked", "[GPS]\nWantResult=1\n[SQL]\nEnabled=1\nConnection=DSN=x\n",
         [](TMainFrm& w) {
             // WantResult and the SQL Enabled key are written but never read, so their stored 1
             // leaves both boxes unchecked, the save writes 0 and Connection keeps its value.
             EXPECT_FALSE(w.tbAdvanced->GroupBox4->cbGPSDiagEn->isChecked());
             EXPECT_FALSE(w.tbAdvanced->cbEnableSQL->isChecked());
         },
         "Enabled=0\nConnection=DSN=x"},
        {"WantResult written as 0", "[GPS]\nWantResult=1\n", nullptr, "WantResult=0"},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.file);
        TMainFrm& w = start();
        if (c.check) {
            c.check(w);
        }
        // Loading must not mark the configuration as changed, whatever the file held.
        EXPECT_FALSE(w.FConfigChanged);
        ASSERT_TRUE(w.SaveSettings());
        if (c.savedLine) {
            // Line breaks on both sides make the match a whole line rather than the tail of
            // another key's line.
            EXPECT_TRUE(readSettings().contains(QByteArray("\n") + c.savedLine + "\n")) << readSettings().toStdString();
        }
        // Each case then loads its own file into a new window.
        window.reset();
    }
}

TEST_F(SettingsWindowTest, FormatStringWithALineBreakStaysOneLine)
{
    makeDataFolder();
    TMainFrm& w = start();
    // Each run of line breaks, of any kind and even with a blank line in it, becomes one space, so
    // the value cannot spill onto a second line of the file.
    w.TSData->fmtFrameDig->ebFormatString->setPlainText(QStringLiteral("[ESN]\n[DATE]\r\n\n[TIME]"));
    ASSERT_TRUE(w.SaveSettings());
    EXPECT_TRUE(readSettings().contains("\nFormatString=[ESN] [DATE] [TIME]\nSeparator1=0\n"));
    window.reset();
    // A new window reads the one-line value back unchanged.
    EXPECT_EQ(start().TSData->fmtFrameDig->ebFormatString->toPlainText(), QStringLiteral("[ESN] [DATE] [TIME]"));
}

TEST_F(SettingsWindowTest, UnreadableFileKeepsTheDesignValues)
{
    makeDataFolder();
    ASSERT_TRUE(QDir().mkdir(settingsPath()));  // a folder cannot be read as the file
    // The system's reason is added to the message; the window keeps its designed RAW- prefix, not
    // the R- it shows when no file exists.
    fake.boxes.expect(withReason(UserText::kCannotReadSettings, "Is a directory"));
    TMainFrm& w = start();
    EXPECT_EQ(w.TSFile->ebRaw->text(), QStringLiteral("RAW-"));
    EXPECT_EQ(fake.boxes.shown()[0].title, UserText::kWarningTitle);
}

TEST_F(SettingsWindowTest, ReadOnlyFileRefusesTheSaveAndKeepsItsContent)
{
    writeSettings("[EMAIL]\nUpdateInterval=5\n");
    // 0444 denies writing to everyone; the save must fail with the system's reason and leave the
    // content as it was.
    ASSERT_EQ(::chmod(QFile::encodeName(settingsPath()).constData(), 0444), 0);
    TMainFrm& w = start();
    fake.boxes.expect(withReason(UserText::kCannotWriteSettings, "Permission denied"));
    EXPECT_FALSE(w.SaveSettings());
    EXPECT_EQ(readSettings(), QByteArray("[EMAIL]\nUpdateInterval=5\n"));
}

// A real write failure during a save: the file may not grow past a size
// limit. The save is all or nothing: the file stays exactly as it was, with
// no temporary file left beside it, and the window still shows the changes
// as unsaved.
TEST_F(SettingsWindowTest, FailedSaveLeavesTheFileAsItWas)
{
    makeDataFolder();
    TMainFrm& w = start();
    ASSERT_TRUE(w.SaveSettings());
    const QByteArray before = readSettings();

    w.TSEmail->ebPOP3Server->setText(QStringLiteral("mail.example.net"));         // written early
    w.TSFile->ebRaw->setText(QStringLiteral("a-much-longer-prefix-than-before-"));  // grows the file
    w.TSLog->cbVerbose->setChecked(true);                                         // written last

    // Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; ignoring it
    // turns the overrun into a write error, reported as "File too large".
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    // The limit is 4 bytes above the current size, so the longer prefix cannot fit and the write
    // fails part way.
    limited.rlim_cur = rlim_t(before.size() + 4);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    fake.boxes.expect(withReason(UserText::kCannotWriteSettings, "File too large"));
    // The save runs through the button, so after the failure the button must still be enabled and
    // the change mark still set.
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
    ::setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(readSettings(), before);
    // No temporary file, hidden or not, may remain beside the settings file.
    EXPECT_EQ(QDir(dataPath()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Telvara.ini")});
    EXPECT_TRUE(w.FConfigChanged);
    EXPECT_TRUE(w.btnSaveSettings->isEnabled());
}

// A file over the size limit is neither read nor replaced, and the message
// names the limit.
TEST_F(SettingsWindowTest, AFileOverTheLimitIsNamedSo)
{
    // MaxProfileSize line breaks after a valid entry put the file over the limit; the entry would
    // change the raw prefix if the file were read.
    const QByteArray huge = "[FILE]\nPrefixRaw=X-\n" + QByteArray(MaxProfileSize, '\n');
    writeSettings(huge);
    const char* reason = "The file is larger than 1024 KiB, the most a settings file may hold";
    fake.boxes.expect(withReason(UserText::kCannotReadSettings, reason));
    TMainFrm& w = start();
    EXPECT_EQ(w.TSFile->ebRaw->text(), QStringLiteral("RAW-"));
    // The save is refused with the same reason, so the oversized file is not overwritten.
    fake.boxes.expect(withReason(UserText::kCannotWriteSettings, reason));
    EXPECT_FALSE(w.SaveSettings());
    EXPECT_EQ(readSettings(), huge);
}

// Another program holding the settings folder: the window paints while it
// waits a few seconds, then says so and keeps the change unsaved.
TEST_F(SettingsWindowTest, AHeldFolderDelaysTheSaveBrieflyAndSaysWhy)
{
    writeSettings("[FILE]\nPrefixRaw=R-\n");
    TMainFrm& w = start();
    w.TSFile->ebRaw->setText(QStringLiteral("NEW-"));
    QProcess holder;
    // flock holds an exclusive lock on the data folder while sleep runs for 30 s; --close keeps
    // the lock's descriptor out of the sleep process.
    holder.start(QStringLiteral("flock"), {QStringLiteral("--close"), dataPath(), QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    // Gives flock time to take the lock before the save starts.
    QThread::msleep(200);
    int ticks = 0;
    QTimer painting;
    // The timer ticks every 100 ms, so at least 10 ticks during the click means events kept
    // running for a second or more of the wait.
    QObject::connect(&painting, &QTimer::timeout, [&] { ++ticks; });
    painting.start(100);
    fake.boxes.expect(withReason(UserText::kCannotWriteSettings, "Another program holds the settings folder"));
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
    EXPECT_GE(ticks, 10) << "the window did not run its events while it waited";
    EXPECT_TRUE(w.FConfigChanged);
    EXPECT_TRUE(w.btnSaveSettings->isEnabled());
    EXPECT_EQ(readSettings(), QByteArray("[FILE]\nPrefixRaw=R-\n"));
    holder.kill();
    holder.waitForFinished();
    // With the holder gone, the same save succeeds and clears the mark.
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
    EXPECT_FALSE(w.FConfigChanged);
}

TEST_F(SettingsWindowTest, EveryKeyIsBound)
{
    makeDataFolder();
    // missingBindings must come back empty: the binder reports nothing in the key table without a
    // bound control.
    EXPECT_EQ(start().settingsBinder().missingBindings(), QStringList());
}

} // namespace
