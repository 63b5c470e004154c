// Per-user mode end to end (see user-systemd.sh): the window on the account's
// own folder and its own service manager, built as telvara-admin --user
// builds it, starts, restarts and stops the per-user collector, which works
// on the same folder; a save lands there for the account alone.
#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"
#include "logview/ui/TLogPage.h"
#include "platform/linux/LinuxAppDataFolder.h"
#include "platform/linux/SystemdClient.h"
#include "platform/linux/SystemdServiceManager.h"
#include "platform/linux/SystemdServiceMonitor.h"
#include "service/ServiceContract.h"
#include "settings/SharedDataFolder.h"
#include "support/UserTexts.h"
#include "widgets/TMessageBanner.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(PerUserTest, TheWindowRunsTheAccountsOwnCollector)
{
    if (!qEnvironmentVariableIsSet("TELVARA_E2E_PER_USER"))
        GTEST_SKIP() << "run by user-systemd.sh";
    const QString base = QString::fromStdString(ServiceContract::userStateFolder());
    ASSERT_EQ(base, qEnvironmentVariable("XDG_DATA_HOME"));
    const QString folder = SharedDataFolder::productFolder(base);
    const QString log = folder + QLatin1String(ServiceContract::LogFileName);

    FakePlatform fake;
    LinuxAppDataFolder appData(base, folder + QStringLiteral("TelvaraLogs"), true);
    SystemdServiceManager manager{QLatin1String(SystemdClient::SessionBus)};
    SystemdServiceMonitor monitor{QLatin1String(SystemdClient::SessionBus)};
    const Platform platform{appData,           fake.boxes,      fake.programFile,      manager, fake.userLocale,
                            fake.folderChooser, fake.webBrowser, fake.connectionDialog, monitor};

    fake.boxes.expectAny();  // the greeting: a new account has no folder yet
    TMainFrm w(platform);
    w.show();
    EXPECT_TRUE(w.windowTitle().endsWith(QStringLiteral(" - per-user")));
    EXPECT_EQ(w.FDataPath, folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    ASSERT_TRUE(w.btnStart->isEnabled()) << "the per-user unit, stopped";

    // A save in the account's folder, for the account alone.
    w.TSLog->cbVerbose->setChecked(true);
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
    EXPECT_EQ(modeOf(folder + QLatin1String(ServiceContract::SettingsFileName)), 0600u);
    EXPECT_FALSE(w.pnRestartBanner->isVisible()) << "nothing runs yet";

    auto logged = [&](const QString& text, int times) {
        return QTest::qWaitFor([&] { return fileText(log).count(text) >= times; }, 10000);
    };
    fake.boxes.expect(UserText::kStarted);
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    EXPECT_TRUE(w.btnStop->isEnabled());
    ASSERT_TRUE(logged(UserText::kCollectorStarted, 1)) << fileText(log).toStdString();
    EXPECT_TRUE(fileText(log).contains(QStringLiteral("Verbose log; settings read from ") + folder));
    EXPECT_EQ(modeOf(log), 0600u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.lbServiceState->text().startsWith(UserText::kServiceRunning); }, 3000));

    // A save while it runs: the banner, and its restart reads the new settings.
    w.TSLog->cbVerbose->setChecked(false);
    QTest::mouseClick(w.btnSaveSettings, Qt::LeftButton);
    ASSERT_TRUE(w.pnRestartBanner->isVisible());
    QTest::mouseClick(w.pnRestartBanner->btnAction, Qt::LeftButton);
    EXPECT_FALSE(w.pnRestartBanner->isVisible());
    EXPECT_TRUE(logged(UserText::kCollectorStarted, 2)) << fileText(log).toStdString();
    EXPECT_TRUE(w.btnStop->isEnabled());

    fake.boxes.expect(UserText::kStopped);
    QTest::mouseClick(w.btnStop, Qt::LeftButton);
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.lbServiceState->text() == UserText::kServiceStopped; }, 3000))
        << w.lbServiceState->text().toStdString();
    EXPECT_EQ(manager.openHandles(), 0);
}

} // namespace
