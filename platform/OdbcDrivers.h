#pragma once

#include <QStringList>

// The names of the ODBC drivers that the driver manager knows (its
// odbcinst.ini): the only drivers a connection string may name.
QStringList installedOdbcDrivers();
