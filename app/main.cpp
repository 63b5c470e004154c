#include "app/CommandLine.h"
#include "app/RecentHosts.h"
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
#include "platform/linux/ui/ServerFolderChooser.h"
#include "platform/linux/ui/LinuxMessageBoxes.h"
#include "platform/linux/ui/LinuxWebBrowser.h"
#include "service/ServiceContract.h"
#include "settings/SharedDataFolder.h"

#include "machine/RemoteServer.h"
#include "platform/linux/SshConnection.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <QIcon>
#include <cstdio>
#include <cstdlib>

namespace {

int g_quitPipe[2] = {-1, -1};

// Ended by the session or with Ctrl+C: the window quits as if closed without
// saving, so that what it set up (an SSH connection, its control socket) is
// taken down.
void quitOnSignals(QApplication& app)
{
    if (::pipe2(g_quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = [](int) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_quitPipe[1], &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char* argv[])
{
    // Before the window: --help and --version need no display.
    StartOptions options;
    if (const auto exitCode = handleCommandLine(argc, argv, options))
        return *exitCode;
    const bool perUser = options.perUser;
    QApplication app(argc, argv);
    quitOnSignals(app);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("telvara-admin"), QIcon(QStringLiteral(":/telvara-admin.svg"))));

    LinuxMapiSystem mapiSystem;
    ExtendedMAPI::setSystem(&mapiSystem);

    // The output folder defaults to one inside what the service may write.
    // Per-user mode: the account's own folder and its own service manager.
    const QString baseFolder = perUser ? QString::fromStdString(ServiceContract::userStateFolder())
                                       : QLatin1String(ServiceContract::MachineStateFolder);
    LinuxAppDataFolder appData(baseFolder, SharedDataFolder::productFolder(baseFolder) + QStringLiteral("TelvaraLogs"),
                               perUser);
    QString bus = perUser ? QLatin1String(SystemdClient::SessionBus) : QString();
    LinuxMessageBoxes messageBoxes;
    const QString title = QStringLiteral("Telvara Administrator");

    // The shared data folder's files: this machine's, or over SSH another's,
    // whose systemd the window then reaches through systemd-stdio-bridge.
    std::unique_ptr<IMachineFiles> files;
    std::unique_ptr<SshConnection> ssh;
    RemoteMachineFiles* remote = nullptr;  // the files when they are another machine's
    if (options.host) {
        ssh = std::make_unique<SshConnection>(*options.host);
        RemoteServer server = connectToServer(*ssh);
        if (!server.files) {
            MessageBoxes(messageBoxes, title).error(server.why);
            return 1;
        }
        remote = server.files.get();
        files = std::move(server.files);
        RecentHosts().remember(options.hostText);
        bus = ssh->dbusAddress({QStringLiteral("systemd-stdio-bridge")});
    } else {
        files = std::make_unique<LocalMachineFiles>();
    }
    LinuxProgramFile programFile;
    SystemdServiceManager serviceManager(bus);
    LinuxUserLocale userLocale;
    // Output folders are made where the service runs; another machine's are browsed there.
    const LinuxFolderChooser::CreateFolders createFolders = [machine = files.get()](const QString& path) {
        return machine->createFolders(path);
    };
    LinuxFolderChooser localFolders(QDBusConnection::sessionBus(), createFolders);
    ServerFolderChooser serverFolders(options.host ? options.host->server : QString(), createFolders,
                                      [machine = files.get()](const QString& near) { return machine->folders(near); });
    IFolderChooser& folderChooser = options.host ? static_cast<IFolderChooser&>(serverFolders) : localFolders;
    LinuxWebBrowser webBrowser(Account::isSuperUser());
    ConnectionDialogSeam connectionDialog;
    SystemdServiceMonitor serviceMonitor(bus);
    const Platform platform{appData,       messageBoxes, programFile,      serviceManager, userLocale,
                            folderChooser, webBrowser,   connectionDialog, serviceMonitor};

    int exitCode = 0;
    {
        TMainFrm MainFrm(platform, std::move(files));
        if (ssh)
            QObject::connect(ssh.get(), &SshConnection::dropped, &MainFrm, [&] {
                const QString service = QLatin1String(ServiceContract::ServiceName);
                serviceMonitor.watch(service);  // says that the service cannot be seen now
                MainFrm.ShowConnectionLost([&, service]() -> QString {
                    const QString why = reconnectToServer(*ssh, *remote);
                    if (why.isEmpty())
                        serviceMonitor.watch(service);
                    return why;
                });
            });
        MainFrm.show();
        exitCode = app.exec();
    }
    ssh.reset();  // ends the master and removes its control socket, also before an early exit
    // A database call left to a driver that never returns still holds its
    // thread; the program ends without running the library teardown it uses.
    if (DbWorker::stillWaiting() > 0) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
