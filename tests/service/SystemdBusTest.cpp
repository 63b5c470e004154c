// The systemd service manager against a scripted systemd served on a private
// system-type bus.
#include "platform/linux/SystemdServiceManager.h"
#include "platform/linux/SystemdServiceMonitor.h"
#include "service/ServiceController.h"
#include "service/ServiceStateText.h"
#include "support/UserTexts.h"

#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeServiceManager.h"
#include "service/PrivateBus.h"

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

#include <csignal>
#include <thread>

namespace {

// The service name without the ".service" suffix, as ServiceController and the monitor take it.
const QString kService = QStringLiteral("MainFrm");

// One private bus for all tests of this program.
class OnePrivateBus : public ::testing::Environment {
public:
    // Set once in SetUp, before any test's fixture is built, and read by the fixtures' member
    // initializers.
    static inline QString address;

    void SetUp() override
    {
        QString whyNot;
        ASSERT_TRUE(m_bus.start(&whyNot)) << whyNot.toStdString();
        address = m_bus.address();
    }

private:
    // The bus lives as long as the environment object, which is for the whole run of the program.
    PrivateBus m_bus;
};

class SystemdBusTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The fake is stopped first, then every handle the manager opened in the test must be
        // closed.
        m_systemd.stop();
        EXPECT_EQ(manager.openHandles(), 0);
    }

    // Starts the fake systemd with a script and waits until it owns its name.
    void serve(const QStringList& script) { ASSERT_TRUE(m_systemd.serve(script)) << "fake systemd did not appear"; }

    // Changes the unit as another tool would.
    void testSetState(const char* state, const char* result, int status)
    {
        // A separate connection named "probe" stands for another tool, apart from the manager
        // under test.
        QDBusConnection probe = QDBusConnection::connectToBus(OnePrivateBus::address, QStringLiteral("probe"));
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
                                                           QStringLiteral("/org/freedesktop/systemd1"),
                                                           QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                           QStringLiteral("TestSetState"));
        // The arguments are the unit's new active state, systemd's result and the exit status.
        call.setArguments({QLatin1String(state), QLatin1String(result), status});
        ASSERT_EQ(probe.call(call).type(), QDBusMessage::ReplyMessage);
    }
    void stop() { m_systemd.stop(); }

    // Built for each test, after the environment's SetUp, so the bus address is already set.
    SystemdServiceManager manager{OnePrivateBus::address};
    FakeClock clock;
    FakeMessageBoxes seam;
    MessageBoxes boxes{seam, QStringLiteral("Telvara")};
    ServiceController controller{manager, clock, boxes};

private:
    // FAKE_SYSTEMD is a compile-time definition that gives the fake systemd program.
    FakeSystemdProcess m_systemd{QStringLiteral(FAKE_SYSTEMD), OnePrivateBus::address};
};

TEST_F(SystemdBusTest, UnknownUnitIsNotInstalled)
{
    // A load state of not-found makes the query fail without a box, while a start shows the
    // unit-not-found text.
    serve({"--load", "not-found"});
    bool running = true;
    EXPECT_FALSE(controller.ServiceQuery(QString(), kService, running));
    seam.expect(UserText::kUnitNotFound);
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
    // Two queued reads plus three pending reads give at least five sleeps before the unit reads
    // active.
    EXPECT_TRUE(controller.ServiceStart(QString(), kService));
    EXPECT_GE(clock.sleeps, 5);
    bool running = false;
    EXPECT_TRUE(controller.ServiceQuery(QString(), kService, running));
    EXPECT_TRUE(running);
}

TEST_F(SystemdBusTest, FailingStartEndsTheWait)
{
    // The start job fails after two pending reads. The controller returns false and shows nothing.
    serve({"--start", "fail", "--pending", "2"});
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_TRUE(seam.shown().empty());
}

TEST_F(SystemdBusTest, RefusedStartShowsTheSystemText)
{
    // Each kind of refusal must pass systemd's own error text through to the box unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"deny", "Permission denied"}, {"interactive", "Interactive authentication required."}};
    for (const auto& [how, text] : cases) {
        serve({"--start", how});
        seam.expect(QLatin1String(text));
        EXPECT_FALSE(controller.ServiceStart(QString(), kService)) << how;
        // Stops the fake and checks the handles between the cases, so the next serve starts clean.
        // The test framework still calls TearDown once more at the end.
        TearDown();
    }
}

TEST_F(SystemdBusTest, MaskedUnitFailsSilently)
{
    // A masked unit is refused with ErrorServiceDisabled rather than an access error.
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
    // The unit is active, and its stop job reads queued once and pending twice before the unit is
    // inactive.
    serve({"--state", "active", "--queued", "1", "--pending", "2"});
    EXPECT_TRUE(controller.ServiceStop(QString(), kService));
    // The second stop is refused with ErrorServiceNotActive, yet the controller counts it as
    // stopped.
    EXPECT_TRUE(controller.ServiceStop(QString(), kService));  // now inactive: refused, counts as stopped
    EXPECT_EQ(manager.lastError(), Scm::ErrorServiceNotActive);
}

TEST_F(SystemdBusTest, RefusedStopNeedsAdmin)
{
    // A refused stop shows the need-admin text, not the system's text that a refused start shows.
    serve({"--state", "active", "--stop", "deny"});
    seam.expect(UserText::kNeedAdmin);
    EXPECT_FALSE(controller.ServiceStop(QString(), kService));
}

TEST_F(SystemdBusTest, HangingStartGivesUpAfterTheUnitTimeout)
{
    // A timeout of 2000000 microseconds is 2000 ms. The clock may pass it by at most WaitMargin
    // plus one PollInterval.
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
    // A second manager with a short call timeout of 300. The fixture's controller is shadowed by
    // one built on it.
    SystemdServiceManager silent(OnePrivateBus::address, 300);
    ServiceController controller(silent, clock, boxes);
    int ticks = 0;
    // Counts ticks of a 20 ms timer. More than three ticks during the call shows the event loop
    // ran while the call waited.
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] { ++ticks; });
    painter.start(20);

    QElapsedTimer waited;
    waited.start();
    bool running = true;
    EXPECT_FALSE(controller.ServiceQuery(QString(), kService, running));
    // The controller can tell a manager that did not answer apart from a missing unit.
    EXPECT_TRUE(controller.managerDidNotAnswer());
    EXPECT_LT(waited.elapsed(), 3000);
    EXPECT_GT(ticks, 3) << "the event loop did not run while the call waited";

    seam.expect(UserText::kManagerSilent);
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    seam.expect(UserText::kManagerSilent);
    EXPECT_FALSE(controller.ServiceStop(QString(), kService));
    // The handles of the silent manager must be closed as well; TearDown checks only the fixture's
    // own manager.
    EXPECT_EQ(silent.openHandles(), 0);
}

// The live state: the monitor follows the unit's PropertiesChanged signals,
// switches whether it starts with the system, and notices systemd leaving.
TEST_F(SystemdBusTest, MonitorFollowsTheUnitLive)
{
    // An active unit whose unit file is disabled, so the first state is Running with enabled
    // false.
    serve({"--state", "active", "--unit-file", "disabled"});
    SystemdServiceMonitor monitor(OnePrivateBus::address);
    QList<ServiceState> seen;
    // Records every state the monitor emits, in order; the waits below look only at the last one.
    QObject::connect(&monitor, &IServiceMonitor::stateChanged, [&](const ServiceState& s) { seen << s; });
    QString refused;
    QObject::connect(&monitor, &IServiceMonitor::enableFailed, [&](const QString& m) { refused = m; });
    // Waits up to 3 seconds until the last state seen is of the given kind.
    auto waitFor = [&](ServiceState::Kind kind) {
        return QTest::qWaitFor([&] { return !seen.isEmpty() && seen.last().kind == kind; }, 3000);
    };
    monitor.watch(kService);
    ASSERT_TRUE(waitFor(ServiceState::Kind::Running));
    // The since time comes from the fake unit's start timestamp and is compared in UTC.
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

    // Each switch goes through the fake and comes back as the enabled value of a new state. No
    // refusal may have been reported.
    monitor.setStartWithSystem(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.last().enabled == std::optional<bool>(true); }, 3000));
    monitor.setStartWithSystem(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.last().enabled == std::optional<bool>(false); }, 3000));
    EXPECT_TRUE(refused.isEmpty());

    // systemd goes away, and comes back under another unique name: its signals are followed again.
    stop();
    EXPECT_TRUE(waitFor(ServiceState::Kind::NoManager)) << int(seen.last().kind) << " after " << seen.size();
    serve({"--state", "active"});
    ASSERT_TRUE(waitFor(ServiceState::Kind::Running));
    testSetState("inactive", "success", 0);
    EXPECT_TRUE(waitFor(ServiceState::Kind::Stopped));
}

TEST_F(SystemdBusTest, MonitorReportsAMissingUnitAndARefusedSwitch)
{
    // A unit that is not found gives NotInstalled, and no value for whether it starts with the
    // system.
    serve({"--load", "not-found"});
    SystemdServiceMonitor monitor(OnePrivateBus::address);
    QList<ServiceState> seen;
    QObject::connect(&monitor, &IServiceMonitor::stateChanged, [&](const ServiceState& s) { seen << s; });
    monitor.watch(kService);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 3000));
    EXPECT_EQ(seen.last().kind, ServiceState::Kind::NotInstalled);
    EXPECT_FALSE(seen.last().enabled.has_value());
    stop();

    // A fake that refuses enabling makes setStartWithSystem report its error text through
    // enableFailed, not through a state.
    serve({"--enable", "deny"});
    SystemdServiceMonitor refusing(OnePrivateBus::address);
    QString refused;
    QObject::connect(&refusing, &IServiceMonitor::enableFailed, [&](const QString& m) { refused = m; });
    refusing.watch(kService);
    refusing.setStartWithSystem(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !refused.isEmpty(); }, 3000));
    EXPECT_EQ(refused, QStringLiteral("Access denied"));
}

// A bus that goes while the monitor is watched afresh (another machine's link
// dropping) leaves it reporting no manager; it never takes the window down.
TEST_F(SystemdBusTest, ABusThatGoesWhileWatchedAfreshIsNoManager)
{
    // Forty rounds, each with its own bus and fake systemd, so a killed bus cannot affect the next
    // round.
    for (int round = 0; round < 40; ++round) {
        auto bus = std::make_unique<PrivateBus>();
        QString whyNot;
        ASSERT_TRUE(bus->start(&whyNot)) << whyNot.toStdString();
        FakeSystemdProcess systemd{QStringLiteral(FAKE_SYSTEMD), bus->address()};
        ASSERT_TRUE(systemd.serve({"--state", "active"}));
        SystemdServiceMonitor monitor(bus->address());
        QList<ServiceState> seen;
        QObject::connect(&monitor, &IServiceMonitor::stateChanged, [&](const ServiceState& s) { seen << s; });
        monitor.watch(kService);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty() && seen.last().kind == ServiceState::Kind::Running; }, 3000));
        // The bus ends at a different moment of the watching each round.
        std::thread killer([pid = bus->pid(), round] {
            std::this_thread::sleep_for(std::chrono::microseconds(25 * round));
            ::kill(pid_t(pid), SIGKILL);
        });
        for (int again = 0; again < 20; ++again)
            monitor.watch(kService);
        // Joined before waiting, so the kill has happened before the NoManager check begins.
        killer.join();
        // Whatever moment the bus died at, the last state must settle on NoManager.
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.last().kind == ServiceState::Kind::NoManager; }, 3000)) << round;
    }
}

TEST_F(SystemdBusTest, NoBusMeansNotInstalledAtOnce)
{
    // An address whose path does not exist, so the connection fails without any fake.
    SystemdServiceManager busless(QStringLiteral("unix:path=/nonexistent/telvara-test-bus"));
    ServiceController bareController(busless, clock, boxes);
    bool running = false;
    EXPECT_FALSE(bareController.ServiceQuery(QString(), kService, running));
    // A failed connection is reported as an unavailable manager and leaves no handle open.
    EXPECT_EQ(busless.lastError(), Scm::ErrorManagerUnavailable);
    EXPECT_EQ(busless.openHandles(), 0);
}

} // namespace

int main(int argc, char* argv[])
{
    // Qt's D-Bus and the waits in QTest need an application object before any test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new OnePrivateBus);
    // The framework takes ownership of the environment, sets up the private bus before the first
    // test and tears it down after the last.
    return RUN_ALL_TESTS();
}
