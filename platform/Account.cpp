/*
 * Reports the process's effective user: whether it is root, and its login name from the password
 * database.
 */
#include "platform/Account.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Account {

bool isSuperUser()
{
    return ::geteuid() == 0;
}

QString userName()
{
    // A 16 KiB buffer for getpwuid_r(); a failed lookup or a missing entry gives the numeric
    // effective user ID, e.g. "1000".
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(::geteuid());
}

} // namespace Account
