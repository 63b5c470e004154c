#include "platform/linux/LinuxAppDataFolder.h"

std::optional<QString> LinuxAppDataFolder::commonAppDataFolder()
{
    return QStringLiteral("/var/lib");
}
