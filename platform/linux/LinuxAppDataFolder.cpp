#include "platform/linux/LinuxAppDataFolder.h"

QString LinuxAppDataFolder::networkFolderNote() const
{
    return QStringLiteral("Note: A network share must be mounted on this machine; give the output folder as a path "
                          "under its mount point.");
}
