#include "platform/linux/LinuxAppDataFolder.h"

std::optional<QString> LinuxAppDataFolder::commonAppDataFolder()
{
    return QStringLiteral("/var/lib");
}

QString LinuxAppDataFolder::defaultOutputFolder() const
{
    return QStringLiteral("/var/lib/Kestrane/Telvara/TelvaraLogs");  // inside what the service may write
}

QString LinuxAppDataFolder::networkFolderNote() const
{
    return QStringLiteral("Note: A network share must be mounted on this machine; give the output folder as a path "
                          "under its mount point.");
}
