/*
 * Drives the main window through the WindowTest fixture, with a fake service manager and a fake
 * service monitor, and checks that the Start and Stop buttons, the status line and the
 * start-with-the-system box follow the service state. Each test first makes the data folder and
 * sets the fakes, then calls start() to build the window. The service state is set before start()
 * because the window reads it when it is built. Any message box is announced to fake.boxes before
 * the step that shows it. Several tests also check that no handle to the manager is left open.
 */
#include "app/WindowFixture.h"
#include "support/UserTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ServiceButtonsTest = WindowTest;

// Returns the buttons as (Start enabled, Stop enabled), so one comparison checks both; for example
// {false, true} means only Stop can be clicked.
std::pair<bool, bool> buttons(TMainFrm& w) { return {w.btnStart->isEnabled(), w.btnStop->isEnabled()}; }

TEST_F(ServiceButtonsTest, StartUpShowsTheServiceState)
{
    makeDataFolder();
    // Only Running enables Stop. Both pending states count as not running and leave Start enabled,
    // the same rule ServiceQuery follows in ServiceControllerTest.
    const std::pair<qint32, std::pair<bool, bool>> cases[] = {
        {Scm::Running, {false, true}}, {Scm::Stopped, {true, false}},
        {Scm::StartPending, {true, false}}, {Scm::StopPending, {true, false}}};
    for (const auto& [state, expected] : cases) {
        fake.serviceManager.current = {state, 0, 0};
        EXPECT_EQ(buttons(start()), expected) << state;
        // Drops the window so that the next case's start() builds a fresh one, which reads the new
        // state.
        window.reset();
    }
    // Every one of the four start-up queries must have closed all the handles it opened.
    EXPECT_TRUE(fake.serviceManager.openHandles.empty());
}

TEST_F(ServiceButtonsTest, NotInstalledIsReportedAndTheWindowStillOpens)
{
    makeDataFolder();
    fake.serviceManager.installed = false;
    // The expected text is the not-installed message and the manager's unit-not-found text, joined
    // by a newline.
    fake.boxes.expect(UserText::kNotInstalled + QLatin1Char('\n') + UserText::kUnitNotFound);
    TMainFrm& w = start();
    EXPECT_EQ(buttons(w), std::make_pair(false, false));
    EXPECT_EQ(fake.boxes.shown()[0].title, UserText::kWarningTitle);
    // The warning at start-up must not mark the settings as changed.
    EXPECT_FALSE(w.FConfigChanged);
}

TEST_F(ServiceButtonsTest, SilentManagerIsNotReportedAsNotInstalled)
{
    makeDataFolder();
    // The manager gives no answer at all. The window must show the silent-manager text, not the
    // not-installed one, and disable both buttons.
    fake.serviceManager.answers = false;
    fake.boxes.expect(UserText::kManagerSilent);
    TMainFrm& w = start();
    EXPECT_EQ(buttons(w), std::make_pair(false, false));
    EXPECT_EQ(fake.boxes.shown()[0].title, UserText::kWarningTitle);
}

TEST_F(ServiceButtonsTest, StartAndStop)
{
    makeDataFolder();
    // The statuses read one after another after each control, as {state, check point, wait hint}:
    // one pending read, then the final state.
    fake.serviceManager.afterStart = {{Scm::StartPending, 1, 10}, {Scm::Running, 0, 0}};
    fake.serviceManager.afterStop = {{Scm::StopPending, 1, 10}, {Scm::Stopped, 0, 0}};
    TMainFrm& w = start();
    w.show();

    fake.boxes.expect(UserText::kStarted);
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_EQ(buttons(w), std::make_pair(false, true));
    // The success box carries the program's title, not the warning title.
    EXPECT_EQ(fake.boxes.shown().back().title, QStringLiteral("telvara-admin"));

    fake.boxes.expect(UserText::kStopped);
    QTest::mouseClick(w.btnStop, Qt::LeftButton);
    EXPECT_EQ(buttons(w), std::make_pair(true, false));
    EXPECT_TRUE(fake.serviceManager.openHandles.empty());
}

TEST_F(ServiceButtonsTest, FailuresLeaveTheButtonsAsTheyWere)
{
    makeDataFolder();
    TMainFrm& w = start();
    w.show();

    // Started elsewhere meanwhile: the start fails silently.
    fake.serviceManager.current = {Scm::Running, 0, 0};
    // The window was built while the service was stopped. The fake now reads Running, so the start
    // is refused with no box and the buttons stay as they were.
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_EQ(buttons(w), std::make_pair(true, false));

    // No right to start services: the system's text.
    fake.serviceManager.current = {Scm::Stopped, 0, 0};
    // Opening the service for changes fails with access denied. The system's text is shown and the
    // buttons still do not change.
    fake.serviceManager.openErrorForChanges = Scm::ErrorAccessDenied;
    fake.boxes.expect(UserText::kAccessDenied);
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_EQ(buttons(w), std::make_pair(true, false));
}

TEST_F(ServiceButtonsTest, StopOfAStoppedServiceCountsAsStopped)
{
    makeDataFolder();
    fake.serviceManager.current = {Scm::Running, 0, 0};
    TMainFrm& w = start();
    w.show();
    // The window was built while the service was running, so Stop is enabled. The refused stop of
    // a service that is already stopped still shows the Stopped box and swaps the buttons.
    fake.serviceManager.current = {Scm::Stopped, 0, 0};  // stopped elsewhere
    fake.boxes.expect(UserText::kStopped);
    QTest::mouseClick(w.btnStop, Qt::LeftButton);
    EXPECT_EQ(buttons(w), std::make_pair(true, false));
}

// The status line follows the service as the manager reports it, changed
// here or elsewhere; the buttons follow by the rules of the start-up query.
TEST_F(ServiceButtonsTest, TheServiceLive)
{
    makeDataFolder();
    // The monitor's state is set before start(), so the status line reads stopped at once. watched
    // records the name the window asked the monitor to follow.
    fake.serviceMonitor.state = FakeServiceMonitor::stopped();
    TMainFrm& w = start();
    EXPECT_EQ(fake.serviceMonitor.watched, QStringLiteral("MainFrm"));
    EXPECT_EQ(w.lbServiceState->text(), UserText::kServiceStopped);

    // One row per monitor state: its kind, systemd's result, the exit status, the status text that
    // must appear and the expected (Start, Stop) buttons.
    struct Case {
        ServiceState::Kind kind;
        const char* result;
        int status;
        QString text;
        std::pair<bool, bool> buttons;
    };
    // Only Running enables Stop, and NotInstalled and NoManager disable both buttons. Failed puts
    // the result and the status into the text: "exit-code" and 2 give "(exit-code, status 2)".
    const Case cases[] = {
        {ServiceState::Kind::Running, "", 0, UserText::kServiceRunning, {false, true}},
        {ServiceState::Kind::Stopping, "", 0, QStringLiteral("Service: stopping..."), {true, false}},
        {ServiceState::Kind::Stopped, "", 0, UserText::kServiceStopped, {true, false}},
        {ServiceState::Kind::Starting, "", 0, QStringLiteral("Service: starting..."), {true, false}},
        {ServiceState::Kind::Failed, "exit-code", 2, QStringLiteral("Service: failed (exit-code, status 2)"), {true, false}},
        {ServiceState::Kind::NotInstalled, "", 0, UserText::kServiceNotInstalled, {false, false}},
        {ServiceState::Kind::NoManager, "", 0, UserText::kServiceNoManager, {false, false}},
    };
    for (const Case& c : cases) {
        ServiceState state = ServiceState::of(c.kind);
        state.result = QLatin1String(c.result);
        state.exitStatus = c.status;
        fake.serviceMonitor.set(state);
        EXPECT_EQ(w.lbServiceState->text(), c.text);
        EXPECT_EQ(buttons(w), c.buttons) << c.text.toStdString();
        // The box stays disabled here because none of these states carries whether the service
        // starts with the system.
        EXPECT_FALSE(w.cbStartWithSystem->isEnabled()) << "nothing is known of starting with the system";
    }
    ServiceState since = ServiceState::of(ServiceState::Kind::Running);
    // Once a since time is set, Running shows the running-since text. Only its beginning is
    // compared, because the time follows it.
    since.since = QDateTime(QDate(2026, 12, 12), QTime(9, 30));
    fake.serviceMonitor.set(since);
    EXPECT_TRUE(w.lbServiceState->text().startsWith(UserText::kServiceRunningSince));
    // State pushed by the monitor is not a change to the window's settings.
    EXPECT_FALSE(w.FConfigChanged);
}

TEST_F(ServiceButtonsTest, StartWithTheSystem)
{
    makeDataFolder();
    // The box is enabled and unticked after start-up, so this stopped state carries a known value
    // of false for starting with the system.
    fake.serviceMonitor.state = FakeServiceMonitor::stopped();
    TMainFrm& w = start();
    ASSERT_TRUE(w.cbStartWithSystem->isEnabled());
    EXPECT_FALSE(w.cbStartWithSystem->isChecked());
    // A user click sends exactly one request, true, to the monitor.
    w.cbStartWithSystem->click();
    EXPECT_EQ(fake.serviceMonitor.startWithSystem, QList<bool>{true});
    EXPECT_TRUE(w.cbStartWithSystem->isChecked());

    // Changed elsewhere: shown, and no request goes back.
    ServiceState state = fake.serviceMonitor.state;
    // The box follows a change pushed from elsewhere. The request count stays at 1, which proves
    // that setting the box from code sends nothing back.
    state.enabled = false;
    fake.serviceMonitor.set(state);
    EXPECT_FALSE(w.cbStartWithSystem->isChecked());
    EXPECT_EQ(fake.serviceMonitor.startWithSystem.size(), 1);
    EXPECT_FALSE(w.FConfigChanged);  // no setting of the window
}

} // namespace
