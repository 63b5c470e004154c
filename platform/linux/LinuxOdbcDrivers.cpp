#include "platform/OdbcDrivers.h"

#include <odbcinst.h>
#include <vector>

QStringList installedOdbcDrivers()
{
    // The names, each ended by a NUL, the list by a second one.
    std::vector<char> buffer(32 * 1024);  // the size must fit a WORD
    WORD used = 0;
    if (!SQLGetInstalledDrivers(buffer.data(), WORD(buffer.size()), &used))
        return {};
    QStringList names;
    for (const char* name = buffer.data(); *name && name < buffer.data() + used; name += qstrlen(name) + 1)
        names << QString::fromLocal8Bit(name);
    return names;
}
