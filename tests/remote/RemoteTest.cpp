// The window on a server's files over a real sshd (started by remote.sh):
// TELVARA_TEST_HOST names the server as the account's ssh config knows it,
// TELVARA_TEST_SERVER_FOLDER is the server's shared data folder as seen here.
#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"
#include "formats/ui/TFilePage.h"
#include "logview/LogFile.h"
#include "logview/LogLinesModel.h"
#include "logview/LogSearch.h"
#include "logview/ui/TLogFindBar.h"
#include "logview/ui/TLogPage.h"
#include "logview/ui/TLogView.h"
#include "machine/RemoteServer.h"
#include "mail/ui/TEmailPage.h"
#include "platform/linux/SshConnection.h"
#include "platform/linux/SystemdServiceManager.h"
#include "platform/linux/SystemdServiceMonitor.h"
#include "service/ServiceContract.h"
#include "widgets/TMessageBanner.h"
#include "support/UserTexts.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RemoteTest : public ::testing::Test {
protected:
    // Skips unless remote.sh has set up the server; the settings file and log are then removed so
    // that no test sees what an earlier test left in the shared folder.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TELVARA_TEST_HOST"))
            GTEST_SKIP() << "needs remote.sh's sshd";
        QString why;
        const auto target = parseSshTarget(qEnvironmentVariable("TELVARA_TEST_HOST"), &why);
        ASSERT_TRUE(target) << why.toStdString();
        // Built from the parsed target; a test may replace it, as the outsider test does, before
        // start() uses it.
        ssh = std::make_unique<SshConnection>(*target);
        folder = qEnvironmentVariable("TELVARA_TEST_SERVER_FOLDER");
        QFile::remove(folder + QStringLiteral("Telvara.ini"));
        QFile::remove(folder + QStringLiteral("telvaralog.txt"));
    }

    // Written as the server's administrator would: the file belongs to the folder's owner.
    void writeServerFile(const char* name, const QByteArray& content)
    {
        QFile f(folder + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        // The new file takes the folder's owner and group and mode 0660, so it is owned like the
        // folder itself rather than by the account running the test.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        ASSERT_EQ(::chown(QFile::encodeName(f.fileName()).constData(), st.st_uid, st.st_gid), 0);
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                     | QFileDevice::WriteGroup));
    }
    // An empty array when the file cannot be opened, which the callers compare against directly.
    QByteArray serverFile(const char* name) const
    {
        QFile f(folder + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Connects over ssh and opens the main window on the server's files, throwing to fail the test
    // when the server gives none. The raw files pointer is taken before ownership moves into the
    // window; taken after the move, it would be null.
    TMainFrm& start()
    {
        RemoteServer server = connectToServer(*ssh);
        if (!server.files)
            throw std::runtime_error("not connected: " + server.why.toStdString());
        files = server.files.get();
        window = std::make_unique<TMainFrm>(fake.platform(), std::move(server.files));
        return *window;
    }

    // The link goes: ssh's master ends, and with it every session over it.
    void dropTheLink()
    {
        // Spied before the master is told to exit, so the signal cannot be missed.
        QSignalSpy dropped(ssh.get(), &SshConnection::dropped);
        // Runs ssh with the first two of the connection's own arguments plus -O exit and the
        // destination, asking the control master to end; ssh must exit with status 0.
        ASSERT_EQ(QProcess::execute(ssh->program(), ssh->arguments({}).mid(0, 2)
                                                        + QStringList{QStringLiteral("-O"), QStringLiteral("exit"),
                                                                      ssh->target().destination}),
                  0);
        // The signal may already have come while execute() blocked; otherwise wait up to 5 s for
        // it.
        ASSERT_TRUE(dropped.size() == 1 || dropped.wait(5000));
    }

    std::unique_ptr<SshConnection> ssh;
    QString folder;
    // Supplies the window's platform services; its boxes hold the message boxes shown and the
    // answers the tests set up.
    FakePlatform fake;
    // Points into the files object that window owns; set only by start().
    RemoteMachineFiles* files = nullptr;
    // Declared last, so it is destroyed first, before the fake platform and the connection it was
    // built on.
    std::unique_ptr<TMainFrm> window;
};

TEST_F(RemoteTest, LoadsAndSavesTheServersSettingsWhole)
{
    // CRLF line ends and two sections, so the save can be checked to keep the untouched [GENERAL]
    // section as well as write the changed server.
    writeServerFile("Telvara.ini", "[GENERAL]\r\nFirstTimeUse=0\r\n[POP3]\r\nServer=mail.on-the-server\r\nPort=995\r\n");
    TMainFrm& w = start();
    // gtest evaluates the streamed text only on failure, so front() is reached only when some box
    // was shown.
    EXPECT_TRUE(fake.boxes.shown().empty()) << fake.boxes.shown().front().text.toStdString();
    EXPECT_EQ(w.TSEmail->ebPOP3Server->text(), QStringLiteral("mail.on-the-server"));
    // The title must end with the server from the target, without user or port.
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" - ") + ssh->target().server)) << w.windowTitle().toStdString();
    EXPECT_EQ(w.FDataPath, folder);

    w.TSEmail->ebPOP3Server->setText(QStringLiteral("mail.changed"));
    ASSERT_TRUE(w.btnSaveSettings->isEnabled());
    // Round trips are counted around the save alone: writing the whole file may take at most
    // three.
    const quint64 before = files->roundTrips();
    w.btnSaveSettings->click();
    EXPECT_FALSE(w.FConfigChanged);
    EXPECT_LE(files->roundTrips() - before, 3u);
    const QByteArray saved = serverFile("Telvara.ini");
    EXPECT_TRUE(saved.contains("Server=mail.changed\r\n")) << saved.constData();
    EXPECT_TRUE(saved.contains("[GENERAL]\r\nFirstTimeUse=0\r\n"));
}

TEST_F(RemoteTest, RefreshShowsTheTailInThreeRoundTripsAndFollowSeesNewLines)
{
    QByteArray log;
    for (int i = 1; i <= 100000; ++i)
        log += "12:00:00>line " + QByteArray::number(i) + "\n";
    writeServerFile("telvaralog.txt", log);
    TMainFrm& w = start();
    // Answers the question about a large log with Yes, which loads only the tail.
    fake.boxes.expectAny(BoxAnswer::Yes);  // only the tail
    const quint64 before = files->roundTrips();
    w.TSLog->btnRefreshLog->click();
    const quint64 refresh = files->roundTrips() - before;
    LogLinesModel* lines = w.TSLog->MemoMessage->lines();
    ASSERT_EQ(lines->rowCount(), LogFile::TailLines);
    EXPECT_EQ(lines->lineText(LogFile::TailLines - 1), QStringLiteral("12:00:00>line 100000"));
    EXPECT_EQ(lines->lineText(0), QStringLiteral("12:00:00>line 98001"));
    // Counted again after lineText has read rows, so reading the tail's rows must add no round
    // trips beyond the refresh.
    EXPECT_LE(files->roundTrips() - before, 3u) << "painted lines cost round trips";
    EXPECT_LE(refresh, 3u);

    // Follow is on before the append, so the appended line must show up on its own within 3 s.
    w.TSLog->cbFollow->click();
    {
        // Appended through the shared folder, as another writer on the server would; the block
        // closes the file before the wait.
        QFile f(folder + QStringLiteral("telvaralog.txt"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("12:00:01>appended on the server\n");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines->rowCount() == LogFile::TailLines + 1; }, 3000));
    EXPECT_EQ(lines->lineText(lines->rowCount() - 1),
              QStringLiteral("12:00:01>appended on the server"));
}

// Find over the whole of a server's log: searched there (the log's bytes
// stay on the server), the same lines as a search of the file here finds.
TEST_F(RemoteTest, FindRunsOnTheServerAndFindsWhatASearchHereFinds)
{
    QByteArray log;
    // Line i gets "CHECK failed" when i % 9973 == 5, that is 31 lines from 5 to 299195; odd lines
    // end in \r\n and even ones in \n, so both line ends are searched.
    for (int i = 0; i < 300000; ++i) {  // more than the window keeps of a log
        log += "12:00:00>line " + QByteArray::number(i);
        if (i % 9973 == 5)
            log += " Mail CHECK failed";
        // These bytes must be found by the search for "grüße" and shown as "Grüße" once only
        // matching lines are kept.
        if (i == 150001)
            log += " Gr\xFC\xDF" "e";  // Windows-1252
        log += i % 2 ? "\r\n" : "\n";
    }
    writeServerFile("telvaralog.txt", log);
    TMainFrm& w = start();
    w.PageControl1->setCurrentWidget(w.TSLog);
    w.show();  // the find keys are shortcuts of the page shown
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    fake.boxes.expectAny(BoxAnswer::No);  // every line, not only the tail
    w.TSLog->btnRefreshLog->click();
    TLogView& view = *w.TSLog->MemoMessage;
    ASSERT_EQ(view.lines()->rowCount(), 300000);

    // The same file read here through the shared folder; its index and a local LogSearch give the
    // expected results without the server.
    const std::unique_ptr<LogFile> here = LogFile::open(folder + QStringLiteral("telvaralog.txt"));
    ASSERT_TRUE(here);
    std::vector<qint64> starts;
    qint64 end = 0;
    // Fills starts and end, which every LogSearch call below takes.
    ASSERT_TRUE(here->indexLines(0, starts, end));
    {
        // A read larger than one answer is whole.
        const std::unique_ptr<LogFile> there = files->openLog(false);
        ASSERT_TRUE(there);
        // 3 MiB (3 << 20 bytes) from offset 100 must come back in full and equal the same bytes of
        // the written log; a read 10 bytes before the end then returns only those 10.
        QByteArray read(3 << 20, '\0');
        ASSERT_EQ(there->read(100, read.data(), read.size()), read.size());
        EXPECT_TRUE(read == log.mid(100, read.size()));
        EXPECT_EQ(there->read(log.size() - 10, read.data(), read.size()), 10);
    }

    w.TSLog->ShowFindBar();
    TLogFindBar& bar = *w.TSLog->FindBar;
    for (const LogPattern& pattern : {LogPattern{QStringLiteral("CHECK failed"), false, true},
                                      LogPattern{QStringLiteral("check FAILED"), false, false},
                                      LogPattern{QStringLiteral("^12:00:00>line 1999\\d$"), true, true},
                                      LogPattern{QStringLiteral("grüße"), false, false}}) {
        SCOPED_TRACE(pattern.text.toStdString());
        LogSearch search;
        QString error;
        ASSERT_TRUE(search.setPattern(pattern, error));
        std::vector<qint64> all;
        ASSERT_TRUE(search.matchingLines(*here, starts, end, 0, all));
        ASSERT_FALSE(all.empty());
        // -2 when nothing is found, a value no row can have, so a missing result fails the
        // comparisons below.
        const qint64 next = search.findLine(*here, starts, end, 0, true).value_or(-2);
        // What a backward search from that match finds here is what Shift+F3 must select in the
        // window.
        const qint64 previous = search.findLine(*here, starts, end, next, false).value_or(-2);

        bar.cbRegularExpression->setChecked(pattern.regularExpression);
        bar.cbMatchCase->setChecked(pattern.matchCase);
        bar.ebFind->setText(pattern.text);
        // Each search starts from row 0, as the local findLine did.
        view.goToRow(0);
        const quint64 before = files->roundTrips();
        QTest::keyClick(bar.ebFind, Qt::Key_Return);
        EXPECT_EQ(view.currentRow(), next);
        // The 1-based place of next among all matches, as the label counts it: if next is the
        // first of 31 matches, the label must read "1 of 31 matches".
        const qint64 index = std::find(all.begin(), all.end(), next) - all.begin() + 1;
        EXPECT_EQ(bar.lbMatches->text(), QStringLiteral("%1 of %2 matches").arg(index).arg(all.size()));
        // The next match, every match counted, and the rows painted: not the log read in ranges.
        EXPECT_LE(files->roundTrips() - before, 4u);
        QTest::keyClick(bar.ebFind, Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(view.currentRow(), previous);
    }
    bar.cbOnlyMatching->setChecked(true);
    EXPECT_EQ(view.lines()->rowCount(), 1);  // "grüße" is on one line
    EXPECT_EQ(view.lines()->lineText(0), QStringLiteral("12:00:00>line 150001 Grüße"));

    // The link gone, a search says it could not be done, not that nothing matched.
    bar.cbOnlyMatching->setChecked(false);
    // Ends the link so the next search has no server to run on.
    dropTheLink();
    bar.ebFind->setText(QStringLiteral("nowhere"));
    QTest::keyClick(bar.ebFind, Qt::Key_Return);
    EXPECT_EQ(bar.lbMatches->text(), QStringLiteral("The log could not be searched; refresh it and find again."));
}

TEST_F(RemoteTest, ADroppedLinkLeavesTheFileWholeAndTheChangeInTheWindow)
{
    writeServerFile("Telvara.ini", "[POP3]\r\nServer=before\r\n");
    TMainFrm& w = start();
    // Wires the drop to the connection-lost banner, whose action reconnects the same connection
    // and files object.
    QObject::connect(ssh.get(), &SshConnection::dropped, &w, [&] {
        w.ShowConnectionLost([&] { return reconnectToServer(*ssh, *files); });
    });
    w.TSEmail->ebPOP3Server->setText(QStringLiteral("after"));
    dropTheLink();
    EXPECT_TRUE(w.pnConnectionBanner->isVisibleTo(&w));

    fake.boxes.expectAny();  // "Unable to open configuration file for Writing", and why
    w.btnSaveSettings->click();
    EXPECT_TRUE(w.FConfigChanged) << "the change stays in the window";
    // The failed save must leave the server's file exactly as it was written.
    EXPECT_EQ(serverFile("Telvara.ini"), QByteArray("[POP3]\r\nServer=before\r\n"));
    EXPECT_EQ(w.TSEmail->ebPOP3Server->text(), QStringLiteral("after"));

    // Reconnected, the same change saves.
    fake.boxes.clear();
    // The banner's action runs reconnectToServer; afterwards the banner must be hidden, and on
    // failure the last box shown is printed.
    w.pnConnectionBanner->btnAction->click();
    EXPECT_FALSE(w.pnConnectionBanner->isVisibleTo(&w)) << (fake.boxes.shown().empty() ? std::string() : fake.boxes.shown().back().text.toStdString());
    // FConfigChanged is still true from the failed save, so this save writes the same change.
    w.btnSaveSettings->click();
    EXPECT_FALSE(w.FConfigChanged);
    EXPECT_TRUE(serverFile("Telvara.ini").contains("Server=after\r\n"));
}

// A server that falls silent (its sshd stopped, the TCP connection still
// open) is given up by ssh's keep-alive, well before a call's own 30 s: the
// call waiting on it fails, and the link counts as dropped.
TEST_F(RemoteTest, AServerThatFallsSilentCountsAsDroppedWithinSeconds)
{
    TMainFrm& w = start();
    QObject::connect(ssh.get(), &SshConnection::dropped, &w, [&] {
        w.ShowConnectionLost([&] { return reconnectToServer(*ssh, *files); });
    });
    // pkill -f matches the full command lines of the sshd processes serving the test account.
    const QString sessions = QStringLiteral("^sshd: ") + qEnvironmentVariable("TELVARA_TEST_SSH_USER");
    // SIGSTOP freezes them, so the TCP connection stays open while nothing answers.
    ASSERT_EQ(QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-STOP"), QStringLiteral("-f"), sessions}), 0);
    // Sends SIGCONT however the test ends, so later tests find the sessions running.
    auto resume = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("pkill"), {QStringLiteral("-CONT"), QStringLiteral("-f"), sessions});
    });
    QElapsedTimer waited;
    waited.start();
    // Blocks until the call fails; it must fail with ECONNABORTED in under 26 s, short of the
    // call's own 30 s.
    const SafeFile::FolderListing listing = files->folders(folder);
    EXPECT_EQ(listing.error, ECONNABORTED);
    EXPECT_LT(waited.elapsed(), 26000) << "waited for the call's own timeout";
    // The drop signal must then show the banner within 5 s.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.pnConnectionBanner->isVisibleTo(&w); }, 5000));
    std::printf("a silent server: the call failed after %lld ms\n", static_cast<long long>(waited.elapsed()));
}

TEST_F(RemoteTest, AnAccountOutsideTheGroupGetsTheReadOnlyBanner)
{
    writeServerFile("Telvara.ini", "[POP3]\r\nServer=secret.host\r\n");
    QString why;
    const auto outsider = parseSshTarget(qEnvironmentVariable("TELVARA_TEST_OUTSIDER_HOST"), &why);
    ASSERT_TRUE(outsider) << why.toStdString();
    // Replaces the fixture's connection with one as an account outside the folder's group; the old
    // connection is destroyed here, before start() uses the new one.
    ssh = std::make_unique<SshConnection>(*outsider);
    // Every box is answered, since loading the settings is expected to show one saying why access
    // failed.
    fake.boxes.answerEveryBox();
    TMainFrm& w = start();
    EXPECT_TRUE(w.pnAccessBanner->isVisibleTo(&w));
    EXPECT_TRUE(w.pnAccessBanner->text().contains(qEnvironmentVariable("TELVARA_TEST_OUTSIDER_USER")))
        << w.pnAccessBanner->text().toStdString();
    EXPECT_TRUE(w.settingsReadOnly());
    // Settings the account cannot read must not reach the window.
    EXPECT_NE(w.TSEmail->ebPOP3Server->text(), QStringLiteral("secret.host"));
    EXPECT_TRUE(fake.boxes.texts().join(QLatin1Char('\n')).contains(QStringLiteral("Permission denied")));
}

// The server's own systemd, reached through systemd-stdio-bridge over the same
// connection; Start and Stop go to the package's helper there, which the
// server's polkitd authorises for the remote account.
TEST_F(RemoteTest, TheServersServiceStartsAndStopsThroughItsHelper)
{
    if (qEnvironmentVariableIsEmpty("TELVARA_TEST_SERVICE"))
        GTEST_SKIP() << "needs remote.sh's systemd";
    // Opened here because the bus address is taken from the connection before connectToServer
    // runs.
    ASSERT_TRUE(ssh->open()) << ssh->why().toStdString();
    // A D-Bus address reached by running systemd-stdio-bridge over the connection, shared by the
    // manager and the monitor.
    const QString bus = ssh->dbusAddress({QStringLiteral("systemd-stdio-bridge")});
    SystemdServiceManager manager{bus};
    SystemdServiceMonitor monitor{bus};
    // Fakes for everything but the service manager and monitor, which talk to the server's
    // systemd.
    const Platform platform{fake.appData,       fake.boxes,      fake.programFile,      manager, fake.userLocale,
                            fake.folderChooser, fake.webBrowser, fake.connectionDialog, monitor};
    RemoteServer server = connectToServer(*ssh);
    ASSERT_TRUE(server.files) << server.why.toStdString();
    // Built directly rather than through start(), so the fixture's files and window stay unset in
    // this test.
    auto w = std::make_unique<TMainFrm>(platform, std::move(server.files));
    // Waits up to 5 s for the state label to begin with text, since state changes reach the window
    // asynchronously.
    auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return w->lbServiceState->text().startsWith(text); }, 5000);
    };
    ASSERT_TRUE(w->btnStart->isEnabled());
    EXPECT_TRUE(shows(UserText::kServiceStopped)) << w->lbServiceState->text().toStdString();

    fake.boxes.expect(UserText::kStarted);
    w->btnStart->click();
    EXPECT_TRUE(w->btnStop->isEnabled());
    EXPECT_TRUE(shows(UserText::kServiceRunning)) << w->lbServiceState->text().toStdString();

    fake.boxes.expect(UserText::kStopped);
    w->btnStop->click();
    EXPECT_TRUE(w->btnStart->isEnabled());
    EXPECT_TRUE(shows(UserText::kServiceStopped)) << w->lbServiceState->text().toStdString();

    // The link drops and comes back: the service cannot be seen meanwhile, then is again.
    dropTheLink();
    const QString service = QLatin1String(ServiceContract::ServiceName);
    // Watching again while the link is down must report that there is no service manager.
    monitor.watch(service);
    EXPECT_TRUE(shows(UserText::kServiceNoManager)) << w->lbServiceState->text().toStdString();
    // Reopens the master; the second watch must then find the service stopped again.
    ASSERT_TRUE(ssh->open()) << ssh->why().toStdString();
    monitor.watch(service);
    EXPECT_TRUE(shows(UserText::kServiceStopped)) << w->lbServiceState->text().toStdString();
    EXPECT_TRUE(w->UpdateServiceButtons());
    EXPECT_TRUE(w->btnStart->isEnabled());
    fake.boxes.expect(UserText::kStarted);
    w->btnStart->click();
    EXPECT_TRUE(shows(UserText::kServiceRunning)) << w->lbServiceState->text().toStdString();
    fake.boxes.expect(UserText::kStopped);
    w->btnStop->click();
    EXPECT_TRUE(shows(UserText::kServiceStopped)) << w->lbServiceState->text().toStdString();
    w.reset();  // before the service manager it uses
}

// The chooser browses the server's folders as the remote account sees them,
// one round trip a folder; names that are not plain text stay out of it.
TEST_F(RemoteTest, TheServersFoldersAreListedThereWithItsAccountsRights)
{
    const QByteArray base = QFile::encodeName(folder);
    // One folder per kind of name: plain ones, a hidden one, one with a newline, one with a
    // right-to-left override, one of raw bytes, and one only its owner may enter.
    for (const QByteArray name : {"archive", "Out", ".hidden", "two\nlines", "bidi\xE2\x80\xAEtxt", "\xFF\xFE", "locked"})
        ASSERT_EQ(::mkdir(base + name, 0755), 0) << name.constData();
    struct stat owner {};
    ASSERT_EQ(::stat(base.constData(), &owner), 0);
    // Out takes the folder's owner and group with mode 0775, so that the createFolders call at the
    // end can succeed.
    ASSERT_EQ(::chown(base + "Out", owner.st_uid, owner.st_gid), 0);  // the administrators'
    ASSERT_EQ(::chmod(base + "Out", 0775), 0);
    // Mode 0700 keeps every other account out, so listing it remotely must give EACCES.
    ASSERT_EQ(::chmod(base + "locked", 0700), 0);  // root's
    // A plain file, which must not appear among the folders.
    QFile(folder + QStringLiteral("a file")).open(QIODevice::WriteOnly);
    // Empties the folder however the test ends, so these names reach no other test.
    auto cleanUp = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("find"), {folder, QStringLiteral("-mindepth"), QStringLiteral("1"),
                                                   QStringLiteral("-delete")});
    });
    start();
    // folder ends with a separator, but the listing names its folder without one.
    const QString shown = folder.chopped(1);

    quint64 before = files->roundTrips();
    // A path that does not exist is answered in one round trip with the nearest existing folder,
    // listing only the plain-text names, sorted without regard to case: archive, locked, Out.
    SafeFile::FolderListing listing = files->folders(folder + QStringLiteral("missing/deeper"));
    EXPECT_EQ(files->roundTrips() - before, 1u);
    EXPECT_EQ(listing.folder, shown);
    EXPECT_EQ(listing.error, 0);
    EXPECT_EQ(listing.names, QStringList({"archive", "locked", "Out"}));
    EXPECT_TRUE(listing.complete);

    listing = files->folders(folder + QStringLiteral("locked"));
    // A folder it may not read keeps its own path and reports EACCES with no names.
    EXPECT_EQ(listing.folder, folder + QStringLiteral("locked"));
    EXPECT_EQ(listing.error, EACCES);
    EXPECT_TRUE(listing.names.isEmpty());

    EXPECT_EQ(files->createFolders(folder + QStringLiteral("Out/2026")), 0);
    EXPECT_EQ(files->folders(folder + QStringLiteral("Out")).names, QStringList{QStringLiteral("2026")});
}

TEST_F(RemoteTest, AServerWithoutTheBridgeIsNamedWithThePackage)
{
    // A bridge program the server cannot have, so connecting must fail and name both the program
    // and the package to install.
    const RemoteServer server = connectToServer(*ssh, QStringLiteral("telvara-no-such-bridge"));
    EXPECT_FALSE(server.files);
    EXPECT_TRUE(server.why.contains(QStringLiteral("has no telvara-no-such-bridge: install the package telvara (version ")))
        << server.why.toStdString();
}

} // namespace
