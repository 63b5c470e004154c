#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A connection string as key=value pairs separated by ";"; values may be
// quoted ("...", '...') or braced ({...}). Keys keep their spelling.
using ConnectionPairs = QList<QPair<QString, QString>>;
ConnectionPairs parseConnectionString(const QString& text);

// The value of the first of these keys that the string holds (any letter case).
QString connectionValue(const ConnectionPairs& pairs, std::initializer_list<const char*> keys);
// Whether the string asks for the Windows account instead of a user and password.
bool usesIntegratedSecurity(const ConnectionPairs& pairs);

// The string with the value of every Password and PWD key replaced by "****",
// for showing it: a secret never appears on screen.
QString maskSecrets(const QString& text);

// A value as an OLE DB connection string holds it: in double quotes (inner
// ones doubled) when it would otherwise end early, lose its blanks or be
// read as quoted or braced.
QString oleDbValue(const QString& value);

// What the window opens for a stored connection string. The stored string
// stays as the user gave it: an OLE DB string for SQL Server
// (Provider=SQLOLEDB..., SQLNCLI..., MSOLEDBSQL..., or no provider) is
// translated into a DSN-less FreeTDS ODBC string; an ODBC string (Driver=,
// DSN= or FILEDSN=) is used as it is, if its driver is one of installedDrivers
// (a driver given as a path would load any library). Every value reaches the
// driver exactly as given and none can add or replace a key; a value that
// cannot, and a string the ODBC layer would misread, are refused with a reason.
struct OdbcConnection {
    QString connectString;   // for QODBC's database name
    QString connectOptions;  // e.g. the login timeout
    QString error;           // non-empty: refused, and why
};
OdbcConnection odbcConnection(const QString& stored, const QStringList& installedDrivers);
