#pragma once

#include <QString>

// The database access object. The window holds exactly one, created early in
// start-up so that loading the settings can hand it the connection string.
class T_DB {
public:
    // The connection string as the user gave it; stored as SQL/Connection.
    QString ConnectionString;
};
