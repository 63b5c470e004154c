#include "app/CommandLine.h"
#include "app/TMainFrm.h"
#include "database/ui/DbWorker.h"
#include "database/ui/TConnectionDialog.h"
#include "mail/ExtendedMAPI.h"
#include "platform/Account.h"
#include "machine/MachineFiles.h"
#include "platform/linux/LinuxAppDataFolder.h"
#include "platform/linux/LinuxMapiSystem.h"
#include "platform/linux/LinuxProgramFile.h"
#include "platform/linux/LinuxUserLocale.h"
#include "platform/linux/SystemdClient.h"
#include "platform/linux/SystemdServiceManager.h"
#include "platform/linux/SystemdServiceMonitor.h"
#include "platform/linux/ui/LinuxFolderChooser.h"
#include "platform/linux/ui/LinuxMessageBoxes.h"
#include "platform/linux/ui/LinuxWebBrowser.h"
#include "service/ServiceContract.h"
#include "settings/SharedDataFolder.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    // Before the window: --help and --version need no display.
    bool perUser = false;
    if (const auto exitCode = handleCommandLine(argc, argv, perUser))
        return *exitCode;
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("telvara-admin"), QIcon(QStringLiteral(":/telvara-admin.svg"))));

    LinuxMapiSystem mapiSystem;
    ExtendedMAPI::setSystem(&mapiSystem);

    // The output folder defaults to one inside what the service may write.
    // Per-user mode: the account's own folder and its own service manager.
    const QString baseFolder = perUser ? QString::fromStdString(ServiceContract::userStateFolder())
                                       : QLatin1String(ServiceContract::MachineStateFolder);
    LinuxAppDataFolder appData(baseFolder, SharedDataFolder::productFolder(baseFolder) + QStringLiteral("TelvaraLogs"),
                               perUser);
    const QString bus = perUser ? QLatin1String(SystemdClient::SessionBus) : QString();
    LinuxMessageBoxes messageBoxes;
    LinuxProgramFile programFile;
    SystemdServiceManager serviceManager(bus);
    LinuxUserLocale userLocale;
    // The shared data folder's files: this machine's.
    auto files = std::make_unique<LocalMachineFiles>();
    LinuxFolderChooser folderChooser(QDBusConnection::sessionBus(),
                                     [machine = files.get()](const QString& path) { return machine->createFolders(path); });
    LinuxWebBrowser webBrowser(Account::isSuperUser());
    ConnectionDialogSeam connectionDialog;
    SystemdServiceMonitor serviceMonitor(bus);
    const Platform platform{appData,       messageBoxes, programFile,      serviceManager, userLocale,
                            folderChooser, webBrowser,   connectionDialog, serviceMonitor};

    int exitCode = 0;
    {
        TMainFrm MainFrm(platform, std::move(files));
        MainFrm.show();
        exitCode = app.exec();
    }
    // A database call left to a driver that never returns still holds its
    // thread; the program ends without running the library teardown it uses.
    if (DbWorker::stillWaiting() > 0) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
