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

// A connection string as unixODBC's driver manager reads it, which decides
// the library that it loads: blanks and ";" before a key are skipped, a key
// runs to the next "=" (";" included), a value in braces runs to the first
// "}" not doubled ("}}" is one "}"), any other value to the next ";"; quotes
// are characters like any other. A trailing piece without "=" is dropped.
// Keys keep their spelling; a key given twice stays twice here (the manager
// would take the last value).
ConnectionPairs parseOdbcConnectionString(const QString& text);
// Why an ODBC connection string, read so, is refused, or nothing: a key that
// is not plain or is given twice, a key that reads or writes files or the
// driver manager's own settings (FILEDSN, SAVEFILE, DM...Attr), a value that
// begins with a quote, both DSN= and Driver=, a driver that is not installed.
QString odbcRefusal(const ConnectionPairs& pairs, const QStringList& installedDrivers);

// What the window opens for a stored connection string. The stored string
// stays as the user gave it: an OLE DB string for SQL Server
// (Provider=SQLOLEDB..., SQLNCLI..., MSOLEDBSQL..., or no provider) is
// translated into a DSN-less FreeTDS ODBC string; an ODBC string (Driver=,
// DSN=) is read as the driver manager reads it, refused for any reason that
// odbcRefusal() gives, and written anew from its pairs. Every value reaches the
// driver exactly as given and none can add or replace a key; a value that
// cannot, and a string the ODBC layer would misread, are refused with a reason.
struct OdbcConnection {
    QString connectString;   // for QODBC's database name
    QString connectOptions;  // e.g. the login timeout
    QString error;           // non-empty: refused, and why
};
OdbcConnection odbcConnection(const QString& stored, const QStringList& installedDrivers);
