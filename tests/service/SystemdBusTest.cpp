// The systemd service manager against a scripted systemd served on a private
// system-type bus.
#include "platform/linux/SystemdServiceManager.h"
#include "platform/linux/SystemdServiceMonitor.h"
#include "service/ServiceController.h"
#include "service/ServiceStateText.h"

#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeServiceManager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("MainFrm");

// One private bus for all tests of this program.
class PrivateBus : public ::testing::Environment {
public:
    static inline QString address;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>\n"
            "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>\n"
            "<allow send_type=\"method_call\"/><allow send_type=\"method_return\"/><allow send_type=\"error\"/>\n"
            "<allow send_type=\"signal\"/><allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/>\n"
            "<allow receive_type=\"error\"/><allow receive_type=\"signal\"/></policy></busconfig>\n")
                       .arg(m_dir.filePath(QStringLiteral("bus")))
                       .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted(5000)) << "dbus-daemon is not installed";
        ASSERT_TRUE(m_daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
    }

    void TearDown() override
    {
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};

class SystemdBusTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_systemd.state() != QProcess::NotRunning) {
            m_systemd.kill();
            m_systemd.waitForFinished();
        }
        EXPECT_EQ(manager.openHandles(), 0);
    }

    // Starts the fake systemd with a script and waits until it owns its name.
    void serve(QStringList script)
    {
        script << QStringLiteral("--address") << PrivateBus::address;
        if (!script.contains(QStringLiteral("--unit")))
            script << QStringLiteral("--unit") << QStringLiteral("MainFrm.service");
        m_systemd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_systemd.start(QStringLiteral(FAKE_SYSTEMD), script);
        ASSERT_TRUE(m_systemd.waitForStarted(5000));
        QDBusConnection probe = QDBusConnection::connectToBus(PrivateBus::address, QStringLiteral("probe"));
        QElapsedTimer waited;
        waited.start();
        while (!probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.systemd1")).value()) {
            ASSERT_LT(waited.elapsed(), 5000) << "fake systemd did not appear";
            QThread::msleep(10);
        }
    }

    // Changes the unit as another tool would.
    void testSetState(const char* state, const char* result, int status)
    {
        QDBusConnection probe = QDBusConnection::connectToBus(PrivateBus::address, QStringLiteral("probe"));
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
                                                           QStringLiteral("/org/freedesktop/systemd1"),
                                                           QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                           QStringLiteral("TestSetState"));
        call.setArguments({QLatin1String(state), QLatin1String(result), status});
        ASSERT_EQ(probe.call(call).type(), QDBusMessage::ReplyMessage);
    }
    void stop()
    {
        m_systemd.kill();
        m_systemd.waitForFinished();
    }

    SystemdServiceManager manager{PrivateBus::address};
    FakeClock clock;
    FakeMessageBoxes seam;
    MessageBoxes boxes{seam, QStringLiteral("Telvara")};
    ServiceController controller{manager, clock, boxes};

private:
    QProcess m_systemd;
};

TEST_F(SystemdBusTest, UnknownUnitIsNotInstalled)
{
    serve({"--load", "not-found"});
    bool running = true;
    EXPECT_FALSE(controller.ServiceQuery(QString(), kService, running));
    seam.expect(QStringLiteral("Unit MainFrm.service not found."));
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
}

TEST_F(SystemdBusTest, StateAtStartUp)
{
    serve({"--state", "active"});
    bool running = false;
    EXPECT_TRUE(controller.ServiceQuery(QString(), kService, running));
    EXPECT_TRUE(running);
}

TEST_F(SystemdBusTest, QueuedThenPendingStartEndsRunning)
{
    // Right after StartUnit the unit still reads inactive with a queued start
    // job: that is a pending start, not a stopped service.
    serve({"--queued", "2", "--pending", "3"});
    EXPECT_TRUE(controller.ServiceStart(QString(), kService));
    EXPECT_GE(clock.sleeps, 5);
    bool running = false;
    EXPECT_TRUE(controller.ServiceQuery(QString(), kService, running));
    EXPECT_TRUE(running);
}

TEST_F(SystemdBusTest, FailingStartEndsTheWait)
{
    serve({"--start", "fail", "--pending", "2"});
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_TRUE(seam.shown().empty());
}

TEST_F(SystemdBusTest, RefusedStartShowsTheSystemText)
{
    const std::pair<const char*, const char*> cases[] = {
        {"deny", "Permission denied"}, {"interactive", "Interactive authentication required."}};
    for (const auto& [how, text] : cases) {
        serve({"--start", how});
        seam.expect(QLatin1String(text));
        EXPECT_FALSE(controller.ServiceStart(QString(), kService)) << how;
        TearDown();
    }
}

TEST_F(SystemdBusTest, MaskedUnitFailsSilently)
{
    serve({"--load", "masked"});
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_EQ(manager.lastError(), Scm::ErrorServiceDisabled);
}

TEST_F(SystemdBusTest, StartOfAnActiveUnitFailsSilently)
{
    serve({"--state", "active"});
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_EQ(manager.lastError(), Scm::ErrorServiceAlreadyRunning);
}

TEST_F(SystemdBusTest, StopWaitsAndAnInactiveUnitCountsAsStopped)
{
    serve({"--state", "active", "--queued", "1", "--pending", "2"});
    EXPECT_TRUE(controller.ServiceStop(QString(), kService));
    EXPECT_TRUE(controller.ServiceStop(QString(), kService));  // now inactive: refused, counts as stopped
    EXPECT_EQ(manager.lastError(), Scm::ErrorServiceNotActive);
}

TEST_F(SystemdBusTest, RefusedStopNeedsAdmin)
{
    serve({"--state", "active", "--stop", "deny"});
    seam.expect(QStringLiteral("You need admin privileges"));
    EXPECT_FALSE(controller.ServiceStop(QString(), kService));
}

TEST_F(SystemdBusTest, HangingStartGivesUpAfterTheUnitTimeout)
{
    serve({"--start", "hang", "--timeout-usec", "2000000"});
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_GE(clock.now, 2000);
    EXPECT_LE(clock.now, 2000 + ServiceController::WaitMargin + SystemdServiceManager::PollInterval);
}

// A manager that owns its name but never answers: every operation gives up
// after the call timeout with its own message, and the window's event loop
// runs meanwhile (it paints).
TEST_F(SystemdBusTest, SilentManagerGivesUpWithItsOwnMessage)
{
    serve({"--silent", "yes"});
    SystemdServiceManager silent(PrivateBus::address, 300);
    ServiceController controller(silent, clock, boxes);
    int ticks = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] { ++ticks; });
    painter.start(20);

    QElapsedTimer waited;
    waited.start();
    bool running = true;
    EXPECT_FALSE(controller.ServiceQuery(QString(), kService, running));
    EXPECT_TRUE(controller.managerDidNotAnswer());
    EXPECT_LT(waited.elapsed(), 3000);
    EXPECT_GT(ticks, 3) << "the event loop did not run while the call waited";

    seam.expect(QStringLiteral("The service manager did not answer"));
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    seam.expect(QStringLiteral("The service manager did not answer"));
    EXPECT_FALSE(controller.ServiceStop(QString(), kService));
    EXPECT_EQ(silent.openHandles(), 0);
}

// The live state: the monitor follows the unit's PropertiesChanged signals,
// switches whether it starts with the system, and notices systemd leaving.
TEST_F(SystemdBusTest, MonitorFollowsTheUnitLive)
{
    serve({"--state", "active", "--unit-file", "disabled"});
    SystemdServiceMonitor monitor(PrivateBus::address);
    QList<ServiceState> seen;
    QObject::connect(&monitor, &IServiceMonitor::stateChanged, [&](const ServiceState& s) { seen << s; });
    QString refused;
    QObject::connect(&monitor, &IServiceMonitor::enableFailed, [&](const QString& m) { refused = m; });
    auto waitFor = [&](ServiceState::Kind kind) {
        return QTest::qWaitFor([&] { return !seen.isEmpty() && seen.last().kind == kind; }, 3000);
    };
    monitor.watch(kService);
    ASSERT_TRUE(waitFor(ServiceState::Kind::Running));
    EXPECT_EQ(seen.last().since, QDateTime::fromMSecsSinceEpoch(1765540800000, Qt::UTC));
    EXPECT_EQ(seen.last().enabled, std::optional<bool>(false));

    // Changed elsewhere: stopped, then failed with systemd's result.
    testSetState("inactive", "success", 0);
    ASSERT_TRUE(waitFor(ServiceState::Kind::Stopped));
    testSetState("failed", "exit-code", 3);
    ASSERT_TRUE(waitFor(ServiceState::Kind::Failed));
    EXPECT_EQ(seen.last().result, QStringLiteral("exit-code"));
    EXPECT_EQ(seen.last().exitStatus, 3);
    EXPECT_EQ(serviceStateText(seen.last()), QStringLiteral("Service: failed (exit-code, status 3)"));

    monitor.setStartWithSystem(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.last().enabled == std::optional<bool>(true); }, 3000));
    monitor.setStartWithSystem(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.last().enabled == std::optional<bool>(false); }, 3000));
    EXPECT_TRUE(refused.isEmpty());

    // systemd goes away.
    stop();
    EXPECT_TRUE(waitFor(ServiceState::Kind::NoManager)) << int(seen.last().kind) << " after " << seen.size();
}

TEST_F(SystemdBusTest, MonitorReportsAMissingUnitAndARefusedSwitch)
{
    serve({"--load", "not-found"});
    SystemdServiceMonitor monitor(PrivateBus::address);
    QList<ServiceState> seen;
    QObject::connect(&monitor, &IServiceMonitor::stateChanged, [&](const ServiceState& s) { seen << s; });
    monitor.watch(kService);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 3000));
    EXPECT_EQ(seen.last().kind, ServiceState::Kind::NotInstalled);
    EXPECT_FALSE(seen.last().enabled.has_value());
    stop();

    serve({"--enable", "deny"});
    SystemdServiceMonitor refusing(PrivateBus::address);
    QString refused;
    QObject::connect(&refusing, &IServiceMonitor::enableFailed, [&](const QString& m) { refused = m; });
    refusing.watch(kService);
    refusing.setStartWithSystem(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty(); }, 3000));
    EXPECT_EQ(refused, QStringLiteral("Access denied"));
}

TEST(SystemdNoBusTest, NoBusMeansNotInstalledAtOnce)
{
    SystemdServiceManager manager(QStringLiteral("unix:path=/nonexistent/telvara-test-bus"));
    FakeClock clock;
    FakeMessageBoxes seam;
    MessageBoxes boxes(seam, QStringLiteral("Telvara"));
    ServiceController controller(manager, clock, boxes);
    bool running = false;
    EXPECT_FALSE(controller.ServiceQuery(QString(), kService, running));
    EXPECT_EQ(manager.lastError(), Scm::ErrorManagerUnavailable);
    EXPECT_EQ(manager.openHandles(), 0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateBus);
    return RUN_ALL_TESTS();
}
