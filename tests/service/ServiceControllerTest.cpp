/*
 * Tests ServiceController on its own, against an in-memory FakeServiceManager, a FakeClock that
 * advances instead of sleeping, and fake message boxes. Each test sets up the fake: whether the
 * service is installed, whether a manager is available, the current status, the statuses read
 * after a start or stop, and which calls fail. It then calls ServiceQuery, ServiceStart or
 * ServiceStop and checks the result, the boxes shown, the number of start and stop controls sent
 * and how far the clock moved. TearDown checks that no test leaves a manager handle open.
 */
#include "service/ServiceController.h"
#include "support/UserTexts.h"

#include "fakes/FakeMessageBoxes.h"
#include "fakes/FakeServiceManager.h"

#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("MainFrm");

class ServiceControllerTest : public ::testing::Test {
protected:
    FakeServiceManager manager;
    FakeClock clock;
    FakeMessageBoxes seam;
    // The boxes are titled "Telvara" and go to the seam. seam.expect names the text of the next
    // box before the call that shows it.
    MessageBoxes boxes{seam, QStringLiteral("Telvara")};
    ServiceController controller{manager, clock, boxes};

    void TearDown() override { EXPECT_TRUE(manager.openHandles.empty()) << "a handle was left open"; }
};

TEST_F(ServiceControllerTest, QueryReadsTheState)
{
    bool running = true;
    // Only Running sets running to true; both pending states read as not running.
    const std::pair<qint32, bool> states[] = {
        {Scm::Stopped, false}, {Scm::StartPending, false}, {Scm::StopPending, false}, {Scm::Running, true}};
    for (const auto& [state, isRunning] : states) {
        manager.current = {state, 0, 0};
        EXPECT_TRUE(controller.ServiceQuery(QString(), kService, running));
        EXPECT_EQ(running, isRunning);
    }
    // The last case left running true. A failed read returns false and also clears running.
    manager.failReads = true;
    EXPECT_FALSE(controller.ServiceQuery(QString(), kService, running));
    EXPECT_FALSE(running);
}

TEST_F(ServiceControllerTest, NotRegistered)
{
    manager.installed = false;
    bool running = true;
    EXPECT_FALSE(controller.ServiceQuery(QString(), kService, running));
    // With no unit, the query fails without a box, a start shows the unit-not-found text and a
    // stop asks for admin rights.
    seam.expect(UserText::kUnitNotFound);
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    seam.expect(UserText::kNeedAdmin);
    EXPECT_FALSE(controller.ServiceStop(QString(), kService));
    EXPECT_EQ(seam.shown()[0].title, QStringLiteral("Telvara"));  // plain boxes
    EXPECT_EQ(seam.shown()[0].icon, BoxIcon::None);
}

TEST_F(ServiceControllerTest, NoManager)
{
    manager.managerAvailable = false;
    bool running = false;
    EXPECT_FALSE(controller.ServiceQuery(QString(), kService, running));
    // With no manager, a start fails with no box, but a stop still shows the need-admin text.
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));  // silently
    seam.expect(UserText::kNeedAdmin);
    EXPECT_FALSE(controller.ServiceStop(QString(), kService));
}

TEST_F(ServiceControllerTest, StartWaitsThroughPendingStates)
{
    // Two pending reads with a hint of 300 each, then Running. The clock ends at 300 + 300 = 600,
    // one sleep per pending read.
    manager.afterStart = {{Scm::StartPending, 1, 300}, {Scm::StartPending, 2, 300}, {Scm::Running, 0, 0}};
    EXPECT_TRUE(controller.ServiceStart(QString(), kService));
    EXPECT_EQ(manager.starts, 1);
    EXPECT_EQ(clock.now, 600);  // slept each wait hint as reported
}

TEST_F(ServiceControllerTest, AccessDeniedOnStartShowsTheSystemText)
{
    manager.openErrorForChanges = Scm::ErrorAccessDenied;
    seam.expect(UserText::kAccessDenied);
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    // A refusal when opening the service means no start control is ever sent.
    EXPECT_EQ(manager.starts, 0);
}

TEST_F(ServiceControllerTest, RightRefusedWhenTheChangeIsAsked)
{
    // Here the service opens, but the change itself is refused. A start then shows the
    // access-denied text, while a stop of a running service shows the need-admin text.
    manager.denyChanges = true;
    seam.expect(UserText::kAccessDenied);
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    manager.current = {Scm::Running, 0, 0};
    seam.expect(UserText::kNeedAdmin);
    EXPECT_FALSE(controller.ServiceStop(QString(), kService));
}

TEST_F(ServiceControllerTest, StartOfARunningServiceFailsSilently)
{
    // A start of a service that is already running returns false and shows nothing.
    manager.current = {Scm::Running, 0, 0};
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_TRUE(seam.shown().empty());
}

TEST_F(ServiceControllerTest, StopWaitsAndAStoppedServiceCountsAsStopped)
{
    manager.current = {Scm::Running, 0, 0};
    manager.afterStop = {{Scm::StopPending, 1, 200}, {Scm::Stopped, 0, 0}};
    EXPECT_TRUE(controller.ServiceStop(QString(), kService));
    EXPECT_EQ(manager.stops, 1);
    // The service is stopped now, so the manager refuses without counting a second stop, and the
    // controller still reports success.
    EXPECT_TRUE(controller.ServiceStop(QString(), kService));  // refused with the stopped status
    EXPECT_EQ(manager.stops, 1);
}

TEST_F(ServiceControllerTest, CheckPointDroppingBackEndsTheWait)
{
    // A check point that goes from 3 to 4 and then a Stopped state ends the wait as a failure,
    // with no box.
    manager.afterStart = {{Scm::StartPending, 3, 100}, {Scm::StartPending, 4, 100}, {Scm::Stopped, 0, 0}};
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_TRUE(seam.shown().empty());
}

TEST_F(ServiceControllerTest, WaitGivesUpWithoutProgress)
{
    // A single pending status with a steady check point. The clock may pass its hint of 1000 by at
    // most WaitMargin plus one more hint.
    manager.afterStart = {{Scm::StartPending, 5, 1000}};  // pending for ever, check point steady
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_LE(clock.now, 1000 + ServiceController::WaitMargin + 1000);

    // Stopped with check point 0 throughout and a hint of 0: no endless loop,
    // and no polling as fast as the manager answers.
    manager.current = {Scm::Stopped, 0, 0};
    // A hint of 0 must not make the wait spin. Polls stay at least MinimumPoll apart, so
    // WaitMargin / MinimumPoll plus a few reads is the bound.
    manager.afterStart = {{Scm::Stopped, 0, 0}};
    const int readsBefore = manager.reads;
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_LE(manager.reads - readsBefore, int(ServiceController::WaitMargin / ServiceController::MinimumPoll) + 3);
}

TEST_F(ServiceControllerTest, WaitGivesUpAfterTheServiceTimeout)
{
    std::deque<Scm::Status> endless;
    // 400 pending reads whose check point rises each time, so the wait always sees progress, and
    // only the manager's timeout of 10000 can end it. The clock may pass 10000 by at most
    // WaitMargin plus one hint of 250.
    for (quint32 i = 1; i <= 400; ++i)
        endless.push_back({Scm::StartPending, i, 250});
    manager.afterStart = endless;
    manager.timeout = 10000;
    EXPECT_FALSE(controller.ServiceStart(QString(), kService));
    EXPECT_GT(clock.now, 10000);
    EXPECT_LE(clock.now, 10000 + ServiceController::WaitMargin + 250);
}

TEST_F(ServiceControllerTest, FailedReadAfterTheStopControl)
{
    manager.current = {Scm::Running, 0, 0};
    // The stop counts as sent even though the result is false, because the failing read comes
    // after the control.
    manager.failReads = true;  // the control is accepted, the read after it fails
    EXPECT_FALSE(controller.ServiceStop(QString(), kService));
    EXPECT_EQ(manager.stops, 1);
}

} // namespace
