/*
 * Answers the Linux questions of the app-data folder: whether a group is in the system's group
 * database, and what note goes with network output folders.
 */
#include "platform/linux/LinuxAppDataFolder.h"

#include <grp.h>
#include <vector>

bool LinuxAppDataFolder::groupExists(const QString& group) const
{
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    // Any error from the lookup reads as false, as a missing group does.
    return ::getgrnam_r(group.toUtf8().constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found;
}

QString LinuxAppDataFolder::networkFolderNote() const
{
    return QStringLiteral("Note: A network share must be mounted on this machine; give the output folder as a path "
                          "under its mount point.");
}
