// What other programs do to the service, and what the window shows of it: one
// table of outside events, run against the real systemd user manager of
// real-systemd.sh (TELVARA_E2E_BUS) and against the fake systemd on a private
// bus. Both must show the same; where they do not, the fake is wrong.
#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"
#include "platform/linux/SystemdServiceManager.h"
#include "platform/linux/SystemdServiceMonitor.h"
#include "service/PrivateBus.h"
#include "support/UserTexts.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The unit name as systemd knows it, with the .service suffix. It is used in the StartUnit and
// StopUnit arguments and as the unit file's name.
const QString kUnit = QStringLiteral("MainFrm.service");

// A service manager that the test can act on as other programs do.
class OutsideWorld {
public:
    // Each implementation acts on the same manager the window watches, through bus(), so a single
    // table of events runs against either one.
    virtual ~OutsideWorld() = default;
    virtual QString bus() const = 0;
    // Ends the unit's main process the way a SIGKILL from outside would.
    virtual void killService() = 0;
    // Takes the unit file away or puts it back. A Reload must follow before the manager notices.
    virtual void setUnitFilePresent(bool present) = 0;
    // Makes the manager leave the bus and come back under a new unique name.
    virtual void restartManager() = 0;

    // Another program's own connection to the bus.
    QDBusConnection elsewhere() const { return QDBusConnection::connectToBus(bus(), QStringLiteral("elsewhere ") + bus()); }

    // A call on systemd's manager, as systemctl makes it.
    void call(const char* method, const QVariantList& args = {})
    {
        // The connection's name includes the bus address, so the real and the fake world each get
        // their own connection, separate from the window's.
        QDBusConnection connection = elsewhere();
        QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.systemd1"),
                                                              QStringLiteral("/org/freedesktop/systemd1"),
                                                              QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                              QLatin1String(method));
        message.setArguments(args);
        // A blocking call with a 10-second limit. A failed call reports the method and the
        // manager's error text but does not stop the test.
        const QDBusMessage reply = connection.call(message, QDBus::Block, 10000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << ": " << reply.errorMessage().toStdString();
    }
};

// The real user manager that real-systemd.sh runs, with the unit in TELVARA_E2E_UNITS.
class RealSystemd final : public OutsideWorld {
public:
    QString bus() const override { return qEnvironmentVariable("TELVARA_E2E_BUS"); }
    void killService() override
    {
        QDBusConnection connection = elsewhere();
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1/unit/MainFrm_2eservice"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.freedesktop.systemd1.Service"), QStringLiteral("MainPID")});
        // Reads the unit's MainPID. Zero means there is no main process, which the assert below
        // rejects before anything is killed.
        const uint pid = connection.call(get).arguments().value(0).value<QDBusVariant>().variant().toUInt();
        ASSERT_GT(pid, 0u);
        ::kill(pid_t(pid), SIGKILL);
    }
    void setUnitFilePresent(bool present) override
    {
        const QString unit = qEnvironmentVariable("TELVARA_E2E_UNITS") + QLatin1Char('/') + kUnit;
        // Renames the file to a ".away" name and back. Each rename fails if its target already
        // exists, so the calls must alternate, starting with false.
        ASSERT_TRUE(present ? QFile::rename(unit + QStringLiteral(".away"), unit) : QFile::rename(unit, unit + QStringLiteral(".away")));
    }
    void restartManager() override
    {
        // systemd daemon-reexec: the manager leaves the bus and comes back with its state.
        QDBusConnection connection = elsewhere();
        const QString systemd = QStringLiteral("org.freedesktop.systemd1");
        // Records the manager's current unique name. The wait below ends once a different,
        // non-empty owner appears.
        const QString before = connection.interface()->serviceOwner(systemd).value();
        // Sent without waiting for a reply, because the manager leaves the bus while it handles
        // the call.
        connection.send(QDBusMessage::createMethodCall(systemd, QStringLiteral("/org/freedesktop/systemd1"),
                                                       QStringLiteral("org.freedesktop.systemd1.Manager"),
                                                       QStringLiteral("Reexecute")));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QString now = connection.interface()->serviceOwner(systemd).value();
            return !now.isEmpty() && now != before;
        }, 10000)) << "the manager did not come back";
    }
};

class FakeSystemd final : public OutsideWorld {
public:
    // whyNot stays empty on success. The bus start fills it if that start fails, and a fake that
    // does not come up fills it here.
    explicit FakeSystemd(QString* whyNot)
    {
        if (m_bus.start(whyNot)) {
            m_systemd = std::make_unique<FakeSystemdProcess>(QStringLiteral(FAKE_SYSTEMD), m_bus.address());
            if (!m_systemd->serve({}))
                *whyNot = QStringLiteral("the fake systemd does not start");
        }
    }
    QString bus() const override { return m_bus.address(); }
    // Nothing really runs under the fake, so the kill is simulated: the unit is set to failed with
    // the result "signal" and status 9, the number of SIGKILL.
    void killService() override { call("TestSetState", {QStringLiteral("failed"), QStringLiteral("signal"), 9}); }
    // The fake takes the unit file's presence as a flag instead of a file on disk.
    void setUnitFilePresent(bool present) override { call("TestSetUnitFile", {present}); }
    void restartManager() override
    {
        // The restarted fake takes a new unique name and its default state, which matches the
        // table's expected stopped, disabled unit at this point.
        m_systemd->stop();
        ASSERT_TRUE(m_systemd->serve({}));  // the unit stopped and disabled, as the table has it here
    }

private:
    PrivateBus m_bus;
    std::unique_ptr<FakeSystemdProcess> m_systemd;
};

class ServiceEventsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // The "real" run needs the bus exported by real-systemd.sh and is skipped without it.
        if (QLatin1String(GetParam()) == QLatin1String("real")) {
            if (qEnvironmentVariableIsEmpty("TELVARA_E2E_BUS"))
                GTEST_SKIP() << "the real systemd runs in real-systemd.sh";
            world = std::make_unique<RealSystemd>();
        } else {
            QString whyNot;
            world = std::make_unique<FakeSystemd>(&whyNot);
            ASSERT_TRUE(whyNot.isEmpty()) << whyNot.toStdString();
        }
        ASSERT_TRUE(data.isValid());
        // Makes the data folder the window expects, inside a fresh temporary directory for each
        // test.
        ASSERT_TRUE(QDir().mkpath(data.path() + QStringLiteral("/Kestrane/Telvara")));
        fake.appData.base = data.path();
        // The window's manager and monitor use the same bus as the outside world, so they see its
        // changes.
        manager = std::make_unique<SystemdServiceManager>(world->bus());
        monitor = std::make_unique<SystemdServiceMonitor>(world->bus());
    }

    // Members are destroyed in reverse order, so the monitor and the manager go before the bus and
    // the fake systemd they talk to.
    std::unique_ptr<OutsideWorld> world;
    QTemporaryDir data;
    FakePlatform fake;
    std::unique_ptr<SystemdServiceManager> manager;
    std::unique_ptr<SystemdServiceMonitor> monitor;
};

TEST_P(ServiceEventsTest, TheWindowShowsWhatOtherProgramsDo)
{
    // The arguments of StartUnit and StopUnit are the unit and the job mode "replace". Enable and
    // disable take the list of unit files.
    const QVariantList unitAndMode{kUnit, QStringLiteral("replace")};
    const QVariantList files{QStringList{kUnit}};
    OutsideWorld& w = *world;
    // The events run in order, and each expects the state the ones before left behind. Only the
    // disable event after enable, for example, expects the box unticked again.
    const struct {
        const char* event;
        std::function<void()> act;
        QString shown;  // the status line begins so
        int startWithSystem;  // 0 off, 1 on, -1 not to be switched
    } events[] = {
        {"nothing yet", [] {}, UserText::kServiceStopped, 0},
        {"start", [&] { w.call("StartUnit", unitAndMode); }, UserText::kServiceRunningSince, 0},
        {"SIGKILL", [&] { w.killService(); }, UserText::kServiceKilled, 0},
        {"start again", [&] { w.call("StartUnit", unitAndMode); }, UserText::kServiceRunningSince, 0},
        {"stop", [&] { w.call("StopUnit", unitAndMode); }, UserText::kServiceStopped, 0},
        {"enable", [&] { w.call("EnableUnitFiles", files + QVariantList{false, false}); w.call("Reload"); }, UserText::kServiceStopped, 1},
        {"daemon-reload", [&] { w.call("Reload"); }, UserText::kServiceStopped, 1},
        {"disable", [&] { w.call("DisableUnitFiles", files + QVariantList{false}); w.call("Reload"); }, UserText::kServiceStopped, 0},
        {"unit file removed", [&] { w.setUnitFilePresent(false); w.call("Reload"); }, UserText::kServiceNotInstalled, -1},
        {"unit file restored", [&] { w.setUnitFilePresent(true); w.call("Reload"); }, UserText::kServiceStopped, 0},
        {"manager gone and back", [&] { w.restartManager(); }, UserText::kServiceStopped, 0},
        {"start after the manager came back", [&] { w.call("StartUnit", unitAndMode); }, UserText::kServiceRunningSince, 0},
        {"stop at the end", [&] { w.call("StopUnit", unitAndMode); }, UserText::kServiceStopped, 0},
    };

    // One window is built after the world exists and lives through every event. Its state comes
    // only from the monitor's live updates.
    TMainFrm window({fake.appData, fake.boxes, fake.programFile, *manager, fake.userLocale, fake.folderChooser,
                     fake.webBrowser, fake.connectionDialog, *monitor});
    window.show();
    for (const auto& e : events) {
        // Names the current event in any failure reported inside this iteration.
        SCOPED_TRACE(e.event);
        e.act();
        // Waits up to 5 seconds until the status line's beginning, the box's enabled state and its
        // tick all match the row.
        const bool shown = QTest::qWaitFor([&] {
            return window.lbServiceState->text().startsWith(e.shown) &&
                   window.cbStartWithSystem->isEnabled() == (e.startWithSystem >= 0) &&
                   window.cbStartWithSystem->isChecked() == (e.startWithSystem == 1);
        }, 5000);
        EXPECT_TRUE(shown) << window.lbServiceState->text().toStdString() << ", start with the system "
                           << (window.cbStartWithSystem->isEnabled() ? "" : "disabled, ")
                           << (window.cbStartWithSystem->isChecked() ? "ticked" : "not ticked");
        // The buttons follow the state.
        const bool running = e.shown.startsWith(UserText::kServiceRunning);
        // Stop must be enabled exactly for the rows whose expected text begins with the running
        // text.
        EXPECT_EQ(window.btnStop->isEnabled(), running);
    }
}

// Two instances of the test, named "fake" and "real" after their parameter.
INSTANTIATE_TEST_SUITE_P(Managers, ServiceEventsTest, ::testing::Values("fake", "real"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
