#include "app/WindowFixture.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kNotInstalled = QStringLiteral("Telvara is not installed as a service. Please reinstall.");

using ServiceButtonsTest = WindowTest;

std::pair<bool, bool> buttons(TMainFrm& w) { return {w.btnStart->isEnabled(), w.btnStop->isEnabled()}; }

TEST_F(ServiceButtonsTest, StartUpShowsTheServiceState)
{
    makeDataFolder();
    const std::pair<qint32, std::pair<bool, bool>> cases[] = {
        {Scm::Running, {false, true}}, {Scm::Stopped, {true, false}},
        {Scm::StartPending, {true, false}}, {Scm::StopPending, {true, false}}};
    for (const auto& [state, expected] : cases) {
        fake.serviceManager.current = {state, 0, 0};
        EXPECT_EQ(buttons(start()), expected) << state;
        window.reset();
    }
    EXPECT_TRUE(fake.serviceManager.openHandles.empty());
}

TEST_F(ServiceButtonsTest, NotInstalledIsReportedAndTheWindowStillOpens)
{
    makeDataFolder();
    fake.serviceManager.installed = false;
    fake.boxes.expect(kNotInstalled);
    TMainFrm& w = start();
    EXPECT_EQ(buttons(w), std::make_pair(false, false));
    EXPECT_EQ(fake.boxes.shown()[0].title, QStringLiteral("Warning"));
    EXPECT_FALSE(w.FConfigChanged);
}

TEST_F(ServiceButtonsTest, SilentManagerIsNotReportedAsNotInstalled)
{
    makeDataFolder();
    fake.serviceManager.answers = false;
    fake.boxes.expect(QStringLiteral("The service manager did not answer"));
    TMainFrm& w = start();
    EXPECT_EQ(buttons(w), std::make_pair(false, false));
    EXPECT_EQ(fake.boxes.shown()[0].title, QStringLiteral("Warning"));
}

TEST_F(ServiceButtonsTest, StartAndStop)
{
    makeDataFolder();
    fake.serviceManager.afterStart = {{Scm::StartPending, 1, 10}, {Scm::Running, 0, 0}};
    fake.serviceManager.afterStop = {{Scm::StopPending, 1, 10}, {Scm::Stopped, 0, 0}};
    TMainFrm& w = start();
    w.show();

    fake.boxes.expect(QStringLiteral("Started"));
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_EQ(buttons(w), std::make_pair(false, true));
    EXPECT_EQ(fake.boxes.shown().back().title, QStringLiteral("telvara-admin"));

    fake.boxes.expect(QStringLiteral("Stopped"));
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
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_EQ(buttons(w), std::make_pair(true, false));

    // No right to start services: the system's text.
    fake.serviceManager.current = {Scm::Stopped, 0, 0};
    fake.serviceManager.openErrorForChanges = Scm::ErrorAccessDenied;
    fake.boxes.expect(QStringLiteral("Access is denied."));
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_EQ(buttons(w), std::make_pair(true, false));
}

TEST_F(ServiceButtonsTest, StopOfAStoppedServiceCountsAsStopped)
{
    makeDataFolder();
    fake.serviceManager.current = {Scm::Running, 0, 0};
    TMainFrm& w = start();
    w.show();
    fake.serviceManager.current = {Scm::Stopped, 0, 0};  // stopped elsewhere
    fake.boxes.expect(QStringLiteral("Stopped"));
    QTest::mouseClick(w.btnStop, Qt::LeftButton);
    EXPECT_EQ(buttons(w), std::make_pair(true, false));
}

} // namespace
