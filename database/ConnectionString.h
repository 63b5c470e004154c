#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A connection string as key=value pairs separated by ";"; values may be
// quoted ("...", '...') or braced ({...}). Keys keep their spelling.
using ConnectionPairs = QList<QPair<QString, QString>>;
ConnectionPairs parseConnectionString(const QString& text);

// The value of the first of these keys that the string holds (any letter case).
QString connectionValue(const ConnectionPairs& pairs, std::initializer_list<const char*> keys);
// Whether the string asks for the Windows account instead of a user and password.
bool usesIntegratedSecurity(const ConnectionPairs& pairs);

// What the window opens for a stored connection string. The stored string
// stays as the user gave it: an OLE DB string for SQL Server
// (Provider=SQLOLEDB..., SQLNCLI..., MSOLEDBSQL..., or no provider) is
// translated into a DSN-less FreeTDS ODBC string; an ODBC string (Driver=,
// DSN= or FILEDSN=) is used as it is. A string the ODBC layer would misread is refused with a reason.
struct OdbcConnection {
    QString connectString;   // for QODBC's database name
    QString connectOptions;  // e.g. the login timeout
    QString error;           // non-empty: refused, and why
};
OdbcConnection odbcConnection(const QString& stored);
