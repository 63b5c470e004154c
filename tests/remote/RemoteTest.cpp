// The window on a server's files over a real sshd (started by remote.sh):
// TELVARA_TEST_HOST names the server as the account's ssh config knows it,
// TELVARA_TEST_SERVER_FOLDER is the server's shared data folder as seen here.
#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"
#include "formats/ui/TFilePage.h"
#include "logview/LogFile.h"
#include "logview/LogLinesModel.h"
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
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("TELVARA_TEST_HOST"))
            GTEST_SKIP() << "needs remote.sh's sshd";
        QString why;
        const auto target = parseSshTarget(qEnvironmentVariable("TELVARA_TEST_HOST"), &why);
        ASSERT_TRUE(target) << why.toStdString();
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
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        ASSERT_EQ(::chown(QFile::encodeName(f.fileName()).constData(), st.st_uid, st.st_gid), 0);
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                     | QFileDevice::WriteGroup));
    }
    QByteArray serverFile(const char* name) const
    {
        QFile f(folder + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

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
        QSignalSpy dropped(ssh.get(), &SshConnection::dropped);
        ASSERT_EQ(QProcess::execute(ssh->program(), ssh->arguments({}).mid(0, 2)
                                                        + QStringList{QStringLiteral("-O"), QStringLiteral("exit"),
                                                                      ssh->target().destination}),
                  0);
        ASSERT_TRUE(dropped.size() == 1 || dropped.wait(5000));
    }

    std::unique_ptr<SshConnection> ssh;
    QString folder;
    FakePlatform fake;
    RemoteMachineFiles* files = nullptr;
    std::unique_ptr<TMainFrm> window;
};

TEST_F(RemoteTest, LoadsAndSavesTheServersSettingsWhole)
{
    writeServerFile("Telvara.ini", "[GENERAL]\r\nFirstTimeUse=0\r\n[POP3]\r\nServer=mail.on-the-server\r\nPort=995\r\n");
    TMainFrm& w = start();
    EXPECT_TRUE(fake.boxes.shown().empty()) << fake.boxes.shown().front().text.toStdString();
    EXPECT_EQ(w.TSEmail->ebPOP3Server->text(), QStringLiteral("mail.on-the-server"));
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" - ") + ssh->target().server)) << w.windowTitle().toStdString();
    EXPECT_EQ(w.FDataPath, folder);

    w.TSEmail->ebPOP3Server->setText(QStringLiteral("mail.changed"));
    ASSERT_TRUE(w.btnSaveSettings->isEnabled());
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
    fake.boxes.expectAny(BoxAnswer::Yes);  // only the tail
    const quint64 before = files->roundTrips();
    w.TSLog->btnRefreshLog->click();
    const quint64 refresh = files->roundTrips() - before;
    LogLinesModel* lines = w.TSLog->MemoMessage->lines();
    ASSERT_EQ(lines->rowCount(), LogFile::TailLines);
    EXPECT_EQ(lines->lineText(LogFile::TailLines - 1), QStringLiteral("12:00:00>line 100000"));
    EXPECT_EQ(lines->lineText(0), QStringLiteral("12:00:00>line 98001"));
    EXPECT_LE(files->roundTrips() - before, 3u) << "painted lines cost round trips";
    EXPECT_LE(refresh, 3u);

    w.TSLog->cbFollow->click();
    {
        QFile f(folder + QStringLiteral("telvaralog.txt"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("12:00:01>appended on the server\n");
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines->rowCount() == LogFile::TailLines + 1; }, 3000));
    EXPECT_EQ(lines->lineText(lines->rowCount() - 1),
              QStringLiteral("12:00:01>appended on the server"));
}

TEST_F(RemoteTest, ADroppedLinkLeavesTheFileWholeAndTheChangeInTheWindow)
{
    writeServerFile("Telvara.ini", "[POP3]\r\nServer=before\r\n");
    TMainFrm& w = start();
    QObject::connect(ssh.get(), &SshConnection::dropped, &w, [&] {
        w.ShowConnectionLost([&] { return reconnectToServer(*ssh, *files); });
    });
    w.TSEmail->ebPOP3Server->setText(QStringLiteral("after"));
    dropTheLink();
    EXPECT_TRUE(w.pnConnectionBanner->isVisibleTo(&w));

    fake.boxes.expectAny();  // "Unable to open configuration file for Writing", and why
    w.btnSaveSettings->click();
    EXPECT_TRUE(w.FConfigChanged) << "the change stays in the window";
    EXPECT_EQ(serverFile("Telvara.ini"), QByteArray("[POP3]\r\nServer=before\r\n"));
    EXPECT_EQ(w.TSEmail->ebPOP3Server->text(), QStringLiteral("after"));

    // Reconnected, the same change saves.
    fake.boxes.clear();
    w.pnConnectionBanner->btnAction->click();
    EXPECT_FALSE(w.pnConnectionBanner->isVisibleTo(&w)) << (fake.boxes.shown().empty() ? std::string() : fake.boxes.shown().back().text.toStdString());
    w.btnSaveSettings->click();
    EXPECT_FALSE(w.FConfigChanged);
    EXPECT_TRUE(serverFile("Telvara.ini").contains("Server=after\r\n"));
}

TEST_F(RemoteTest, AnAccountOutsideTheGroupGetsTheReadOnlyBanner)
{
    writeServerFile("Telvara.ini", "[POP3]\r\nServer=secret.host\r\n");
    QString why;
    const auto outsider = parseSshTarget(qEnvironmentVariable("TELVARA_TEST_OUTSIDER_HOST"), &why);
    ASSERT_TRUE(outsider) << why.toStdString();
    ssh = std::make_unique<SshConnection>(*outsider);
    fake.boxes.answerEveryBox();
    TMainFrm& w = start();
    EXPECT_TRUE(w.pnAccessBanner->isVisibleTo(&w));
    EXPECT_TRUE(w.pnAccessBanner->text().contains(qEnvironmentVariable("TELVARA_TEST_OUTSIDER_USER")))
        << w.pnAccessBanner->text().toStdString();
    EXPECT_TRUE(w.settingsReadOnly());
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
    ASSERT_TRUE(ssh->open()) << ssh->why().toStdString();
    const QString bus = ssh->dbusAddress({QStringLiteral("systemd-stdio-bridge")});
    SystemdServiceManager manager{bus};
    SystemdServiceMonitor monitor{bus};
    const Platform platform{fake.appData,       fake.boxes,      fake.programFile,      manager, fake.userLocale,
                            fake.folderChooser, fake.webBrowser, fake.connectionDialog, monitor};
    RemoteServer server = connectToServer(*ssh);
    ASSERT_TRUE(server.files) << server.why.toStdString();
    auto w = std::make_unique<TMainFrm>(platform, std::move(server.files));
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
    monitor.watch(service);
    EXPECT_TRUE(shows(UserText::kServiceNoManager)) << w->lbServiceState->text().toStdString();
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

TEST_F(RemoteTest, AServerWithoutTheBridgeIsNamedWithThePackage)
{
    const RemoteServer server = connectToServer(*ssh, QStringLiteral("telvara-no-such-bridge"));
    EXPECT_FALSE(server.files);
    EXPECT_TRUE(server.why.contains(QStringLiteral("has no telvara-no-such-bridge: install the package telvara (version ")))
        << server.why.toStdString();
}

} // namespace
