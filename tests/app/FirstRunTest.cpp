// What a newcomer meets in the first minutes: boxes that are never hidden
// under the splash, the caption of per-user mode, the service's state said
// once and the same way, the restart banner, and a first size that fits.
#include "app/WindowFixture.h"
#include "mail/ui/TEmailPage.h"
#include "platform/linux/ui/LinuxMessageBoxes.h"
#include "support/UserTexts.h"
#include "widgets/TMessageBanner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

using FirstRunTest = WindowTest;

// Every box of start-up belongs to the splash, every later one to the window.
TEST_F(FirstRunTest, StartUpBoxesBelongToTheSplash)
{
    fake.serviceManager.installed = false;
    fake.boxes.expectAny();  // the greeting: the folder is new
    fake.boxes.expect(UserText::kNotInstalled + QLatin1Char('\n') + UserText::kUnitNotFound);
    TMainFrm& w = start();
    EXPECT_EQ(fake.boxes.owners(), QStringList({QStringLiteral("frmSplash"), QStringLiteral("frmSplash")}));

    QTest::keyClicks(w.TSEmail->ebPOP3Server, QStringLiteral("x"));
    fake.boxes.expect(UserText::kSaveChangesQuestion, BoxAnswer::Cancel);
    w.close();
    EXPECT_EQ(fake.boxes.owners().back(), QStringLiteral("MainFrm"));
}

// The real boxes: a child of the splash, so above it and modal to it, and the
// splash no longer floats above every window.
TEST_F(FirstRunTest, RealBoxesOfStartUpSitAboveTheSplash)
{
    LinuxMessageBoxes real;
    fake.serviceManager.installed = false;
    struct Seen {
        QString text;
        QString parent;
        bool transientForParent = false;
        bool splashOnTop = true;
        bool splashVisible = false;
    };
    QList<Seen> seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QWidget* parent = box->parentWidget();
        seen << Seen{box->text(), parent ? parent->objectName() : QString(),
                     parent && box->windowHandle() && box->windowHandle()->transientParent() == parent->windowHandle(),
                     parent && parent->windowFlags().testFlag(Qt::WindowStaysOnTopHint), parent && parent->isVisible()};
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(10);
    const Platform platform{fake.appData,   real,           fake.programFile,      fake.serviceManager,
                            fake.userLocale, fake.folderChooser, fake.webBrowser, fake.connectionDialog,
                            fake.serviceMonitor};
    window = std::make_unique<TMainFrm>(platform);
    answer.stop();

    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].text.startsWith(QStringLiteral("Thank you for installing Telvara.")));
    EXPECT_TRUE(seen[1].text.startsWith(UserText::kNotInstalled));
    for (const Seen& box : seen) {
        EXPECT_EQ(box.parent, QStringLiteral("frmSplash")) << box.text.toStdString();
        EXPECT_TRUE(box.transientForParent) << box.text.toStdString();
        EXPECT_FALSE(box.splashOnTop);
        EXPECT_TRUE(box.splashVisible);
    }
}

// Per-user mode says so in the caption, before and after a change, and a
// missing per-user unit is named where it belongs.
TEST_F(FirstRunTest, PerUserModeInTheCaption)
{
    makeDataFolder();
    fake.appData.perUserMode = true;
    fake.serviceManager.installed = false;
    fake.boxes.expectAny();
    TMainFrm& w = start();
    EXPECT_EQ(w.windowTitle(), UserText::kCaption + QStringLiteral(" - per-user"));
    EXPECT_TRUE(fake.boxes.texts().at(0).startsWith(UserText::kNotInstalled + QLatin1Char('\n')));
    EXPECT_TRUE(fake.boxes.texts().at(0).contains(QStringLiteral("~/.config/systemd/user/")));
    QTest::keyClicks(w.TSEmail->ebPOP3Server, QStringLiteral("x"));
    EXPECT_EQ(w.windowTitle(), UserText::kCaption + QStringLiteral(" - per-user") + UserText::kChangedSuffix);
}

// Without a service manager the status line and the start-up box say the
// same thing, and neither calls the service missing.
TEST_F(FirstRunTest, NoServiceManagerIsSaidTheSameWay)
{
    makeDataFolder();
    fake.serviceManager.managerAvailable = false;
    fake.serviceMonitor.state = ServiceState::of(ServiceState::Kind::NoManager);
    fake.boxes.expectAny();
    TMainFrm& w = start();
    const QString box = fake.boxes.texts().at(0);
    EXPECT_EQ(fake.boxes.shown().at(0).title, UserText::kWarningTitle);
    EXPECT_TRUE(box.startsWith(QStringLiteral("No service manager: "))) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("\nThe name org.freedesktop.systemd1 was not provided")));
    EXPECT_FALSE(box.contains(QStringLiteral("not installed")));
    EXPECT_EQ(w.lbServiceState->text(), UserText::kServiceNoManager);
    EXPECT_FALSE(w.btnStart->isEnabled());
    EXPECT_FALSE(w.btnStop->isEnabled());
}

ServiceState runningSince(const QDateTime& since)
{
    ServiceState state = ServiceState::of(ServiceState::Kind::Running);
    state.since = since;
    state.enabled = false;
    return state;
}

// A save while the service runs: the banner says that the service still has
// its old settings and restarts it; it goes when the service has restarted
// or stopped, from here or elsewhere, and never comes for a stopped service.
TEST_F(FirstRunTest, RestartBannerAfterASaveWhileRunning)
{
    makeDataFolder();
    fake.serviceManager.current = {Scm::Running, 0, 0};
    fake.serviceMonitor.state = runningSince(QDateTime::currentDateTimeUtc().addSecs(-3600));
    TMainFrm& w = start();
    TMessageBanner* banner = w.pnRestartBanner;
    auto saveAnEdit = [&] {
        QTest::keyClicks(w.TSEmail->ebPOP3Server, QStringLiteral("x"));
        QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
        EXPECT_FALSE(w.FConfigChanged);
    };
    EXPECT_FALSE(banner->isVisible());

    saveAnEdit();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->text().contains(QStringLiteral("still uses the settings it read when it started")));
    ASSERT_TRUE(banner->btnAction);
    EXPECT_EQ(banner->btnAction->text(), QStringLiteral("&Restart service"));
    QTest::mouseClick(banner->btnAction, Qt::LeftButton);
    EXPECT_EQ(fake.serviceManager.stops, 1);
    EXPECT_EQ(fake.serviceManager.starts, 1);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(w.btnStart->isEnabled());
    EXPECT_TRUE(w.btnStop->isEnabled());
    EXPECT_TRUE(fake.serviceManager.openHandles.empty());

    // Restarted elsewhere (systemctl restart): the new run started after the save.
    saveAnEdit();
    ASSERT_TRUE(banner->isVisible());
    fake.serviceMonitor.set(runningSince(QDateTime::currentDateTimeUtc().addSecs(-10)));
    EXPECT_TRUE(banner->isVisible()) << "a run from before the save";
    fake.serviceMonitor.set(runningSince(QDateTime::currentDateTimeUtc().addSecs(1)));
    EXPECT_FALSE(banner->isVisible());

    // Stopped: the next start reads the file anyway.
    saveAnEdit();
    fake.serviceMonitor.set(ServiceState::of(ServiceState::Kind::Stopped));
    EXPECT_FALSE(banner->isVisible());
    saveAnEdit();
    EXPECT_FALSE(banner->isVisible());
}

// A restart whose stop is refused keeps the banner: the old settings still run.
TEST_F(FirstRunTest, RefusedRestartKeepsTheBanner)
{
    makeDataFolder();
    fake.serviceManager.current = {Scm::Running, 0, 0};
    TMainFrm& w = start();
    QTest::keyClicks(w.TSEmail->ebPOP3Server, QStringLiteral("x"));
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
    ASSERT_TRUE(w.pnRestartBanner->isVisible());
    fake.serviceManager.denyChanges = true;
    fake.boxes.expect(UserText::kNeedAdmin);
    QTest::mouseClick(w.pnRestartBanner->btnAction, Qt::LeftButton);
    EXPECT_TRUE(w.pnRestartBanner->isVisible());
    EXPECT_TRUE(w.btnStop->isEnabled());
}

// The first size fits the screen's available area, and so does the minimum
// where the screen allows it; ctest runs this again with QT_SCALE_FACTOR=2,
// where the screen is smaller than both.
TEST_F(FirstRunTest, FirstSizeFitsTheScreen)
{
    makeDataFolder();
    TMainFrm& w = start();
    QApplication::processEvents();
    const QRect area = w.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(w.frameGeometry())) << area.width() << "x" << area.height() << " holds "
                                                  << w.frameGeometry().width() << "x" << w.frameGeometry().height();
    // The frame takes its share of the room.
    const QSize room = area.size() - (w.frameGeometry().size() - w.size());
    EXPECT_EQ(w.minimumSize(), QSize(585, 463).boundedTo(room));
    EXPECT_EQ(w.size(), QSize(980, 640).boundedTo(room));
    EXPECT_TRUE(area.contains(w.btnExit->mapTo(&w, w.btnExit->rect().bottomRight()) + w.geometry().topLeft()));
}

} // namespace
