#pragma once

#include <QString>

// The account this program runs as.
namespace Account {

bool isSuperUser();
// The login name, or the numeric user ID where the account has no name.
QString userName();

} // namespace Account
