// The window against a real systemd manager (see real-systemd.sh): Start and
// Stop really start and stop the collector, which logs what it does.
#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"
#include "platform/linux/SystemdServiceManager.h"
#include "platform/linux/SystemdServiceMonitor.h"
#include "support/UserTexts.h"

#include <QCheckBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "logview/ui/TLogPage.h"
#include "mail/MailServers.h"
#include "mail/ui/TEmailPage.h"
#include "widgets/TRadioGroup.h"

#include <QCheckBox>
#include <QLineEdit>
#include <memory>

namespace {

QString logText(const QString& base)
{
    QFile file(base + QStringLiteral("/Kestrane/Telvara/telvaralog.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// How the unit's last run ended, as systemd tells it.
QString unitReport(const QString& bus)
{
    QDBusConnection connection = QDBusConnection::connectToBus(bus, QStringLiteral("report"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1/unit/MainFrm_2eservice"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    call.setArguments({QStringLiteral("org.freedesktop.systemd1.Service")});
    const QDBusMessage reply = connection.call(call);
    const QVariantMap props = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    QString report;
    for (const char* key : {"Result", "ExecMainCode", "ExecMainStatus", "ExecMainPID", "MainPID", "StatusText",
                            "ExecMainStartTimestamp", "ExecMainExitTimestamp"})
        report += QStringLiteral("\n%1=%2").arg(QLatin1String(key), props.value(QLatin1String(key)).toString());
    return report;
}

// Starts or stops the unit the way another tool (systemctl) would.
void managerCall(const QString& bus, const QString& method)
{
    QDBusConnection connection = QDBusConnection::connectToBus(bus, QStringLiteral("elsewhere"));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
                                                       QStringLiteral("/org/freedesktop/systemd1"),
                                                       QStringLiteral("org.freedesktop.systemd1.Manager"), method);
    call.setArguments({QStringLiteral("MainFrm.service"), QStringLiteral("replace")});
    const QDBusMessage reply = connection.call(call);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

uint mainPid(const QString& bus)
{
    QDBusConnection connection = QDBusConnection::connectToBus(bus, QStringLiteral("report"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1/unit/MainFrm_2eservice"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call.setArguments({QStringLiteral("org.freedesktop.systemd1.Service"), QStringLiteral("MainPID")});
    return connection.call(call).arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

bool waitForLog(const QString& base, const QString& text)
{
    QElapsedTimer waited;
    waited.start();
    while (!logText(base).contains(text)) {
        if (waited.elapsed() > 10000)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The window on the real manager reached through real-systemd.sh; the rest
// of the system faked.
class RealSystemdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.isEmpty())
            GTEST_SKIP() << "run by real-systemd.sh";
        fake.appData.base = base;
    }
    Platform platform()
    {
        return {fake.appData,       fake.boxes,      fake.programFile,      manager, fake.userLocale,
                fake.folderChooser, fake.webBrowser, fake.connectionDialog, monitor};
    }

    const QString bus = qEnvironmentVariable("TELVARA_E2E_BUS");
    const QString base = qEnvironmentVariable("TELVARA_E2E_BASE");
    FakePlatform fake;
    SystemdServiceManager manager{bus};
    SystemdServiceMonitor monitor{bus};
};

TEST_F(RealSystemdTest, WindowStartsAndStopsTheCollector)
{
    TMainFrm w(platform());
    w.show();
    ASSERT_TRUE(w.btnStart->isEnabled());
    ASSERT_FALSE(w.btnStop->isEnabled());

    // The service takes up the settings saved before it starts.
    w.TSLog->cbVerbose->setChecked(true);
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);

    fake.boxes.expect(UserText::kStarted);
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_FALSE(w.btnStart->isEnabled());
    EXPECT_TRUE(w.btnStop->isEnabled());
    EXPECT_TRUE(waitForLog(base, UserText::kCollectorStarted)) << logText(base).toStdString();
    EXPECT_TRUE(logText(base).contains(QStringLiteral("Verbose log")));

    fake.boxes.expect(UserText::kStopped);
    QTest::mouseClick(w.btnStop, Qt::LeftButton);
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_FALSE(w.btnStop->isEnabled());
    EXPECT_EQ(manager.openHandles(), 0);

    // What systemd itself says of the unit now. (The collector's own stop line
    // is checked where it is certain, by the collector's tests: a user manager
    // nested in a container without a cgroup of its own to delegate now and
    // then kills a stopping service before it has logged its last line.)
    EXPECT_TRUE(w.UpdateServiceButtons());
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_FALSE(w.btnStop->isEnabled()) << unitReport(bus).toStdString();

    // And it starts again.
    fake.boxes.expect(UserText::kStarted);
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_TRUE(w.btnStop->isEnabled());
    EXPECT_TRUE(waitForLog(base, UserText::kCollectorStarted));
    fake.boxes.expect(UserText::kStopped);
    QTest::mouseClick(w.btnStop, Qt::LeftButton);
    EXPECT_EQ(logText(base).count(UserText::kCollectorStarted), 2);

    // Started and stopped behind the window's back, and killed: the window
    // follows within a second.
    auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return w.lbServiceState->text().startsWith(text); }, 3000);
    };
    ASSERT_TRUE(shows(UserText::kServiceStopped)) << w.lbServiceState->text().toStdString();
    managerCall(bus, QStringLiteral("StartUnit"));
    EXPECT_TRUE(shows(UserText::kServiceRunningSince)) << w.lbServiceState->text().toStdString();
    EXPECT_TRUE(w.btnStop->isEnabled());
    EXPECT_FALSE(w.btnStart->isEnabled());
    managerCall(bus, QStringLiteral("StopUnit"));
    EXPECT_TRUE(shows(UserText::kServiceStopped)) << w.lbServiceState->text().toStdString();
    EXPECT_TRUE(w.btnStart->isEnabled());

    managerCall(bus, QStringLiteral("StartUnit"));
    ASSERT_TRUE(shows(UserText::kServiceRunning));
    ASSERT_TRUE(waitForLog(base, UserText::kCollectorStarted));
    const uint pid = mainPid(bus);
    ASSERT_GT(pid, 0u);
    ::kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(shows(UserText::kServiceKilled)) << w.lbServiceState->text().toStdString()
                                                                             << unitReport(bus).toStdString();
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_FALSE(w.btnStop->isEnabled());
}

// The collector reaches a real mailbox over TLS from inside the unit's
// sandbox (its system call filter, address families and read-only system).
TEST_F(RealSystemdTest, TheSandboxedCollectorChecksItsMailbox)
{
    QString whyNot;
    const std::unique_ptr<MailServers> servers = MailServers::start(&whyNot);
    if (!servers && whyNot.startsWith(QLatin1String("skipped")))
        GTEST_SKIP() << whyNot.toStdString();
    ASSERT_TRUE(servers) << whyNot.toStdString();

    // The test CA stands for the system's store, for the services the manager starts.
    QDBusConnection connection = QDBusConnection::connectToBus(bus, QStringLiteral("environment"));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
                                                       QStringLiteral("/org/freedesktop/systemd1"),
                                                       QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                       QStringLiteral("SetEnvironment"));
    call.setArguments({QStringList{QStringLiteral("SSL_CERT_FILE=") + servers->caFile()}});
    ASSERT_EQ(connection.call(call).type(), QDBusMessage::ReplyMessage);

    TMainFrm w(platform());
    TEmailPage* mail = w.TSEmail;
    mail->rgTransport->setItemIndex(1);
    mail->cbPOP3SSL->setChecked(true);
    mail->ebPOP3Server->setText(QStringLiteral("localhost"));
    mail->ebPOP3Port->setText(QString::number(servers->port("pop3s")));
    mail->ebPOP3Account->setText(servers->user());
    mail->ebPOP3Password->setText(servers->password());
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);

    fake.boxes.expect(UserText::kStarted);
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_TRUE(waitForLog(base, QStringLiteral("Mail check: 3 messages waiting, 174 bytes (POP3, localhost)")))
        << logText(base).toStdString();
    fake.boxes.expect(UserText::kStopped);
    QTest::mouseClick(w.btnStop, Qt::LeftButton);
    EXPECT_FALSE(logText(base).contains(servers->password()));
}

} // namespace
