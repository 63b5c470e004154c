#include "database/ConnectionString.h"

#include <QRegularExpression>
#include <optional>

namespace {

const QString kApplicationName = QStringLiteral("Telvara Administrator");

bool hasKey(const ConnectionPairs& pairs, const char* wanted)
{
    for (const auto& pair : pairs)
        if (pair.first.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A value as the FreeTDS driver reads it back exactly: bare up to the next
// ";", or in braces up to the first "};" (the driver knows no escape for a
// brace inside braces). Bare where it can be, in braces where it holds a ";"
// or begins with "{" or a blank or ends with a blank; such a value with a "}"
// in it cannot be written at all, and nothing is returned.
std::optional<QString> odbcValue(const QString& value)
{
    const bool braces = value.contains(QLatin1Char(';')) || value.startsWith(QLatin1Char('{'))
                        || value.trimmed() != value;
    if (!braces)
        return value;
    if (value.contains(QLatin1Char('}')))
        return std::nullopt;
    return QLatin1Char('{') + value + QLatin1Char('}');
}

} // namespace

QString connectionValue(const ConnectionPairs& pairs, std::initializer_list<const char*> keys)
{
    for (const auto& [key, value] : pairs)
        for (const char* wanted : keys)
            if (key.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
                return value;
    return {};
}

bool usesIntegratedSecurity(const ConnectionPairs& pairs)
{
    const QString integrated = connectionValue(pairs, {"Integrated Security", "Trusted_Connection"});
    for (const char* yes : {"SSPI", "true", "yes"})
        if (integrated.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// One key=value pair of a connection string, with where its value stands.
struct PairSpan {
    QString key;
    QString value;
    qsizetype valueBegin = 0;  // the value as written, quotes or braces included
    qsizetype valueEnd = 0;
};

QList<PairSpan> pairSpans(const QString& text)
{
    QList<PairSpan> pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), i);
        if (eq < 0 || (semicolon >= 0 && semicolon < eq)) {  // no value: skip the piece
            if (semicolon < 0)
                break;
            i = semicolon + 1;
            continue;
        }
        PairSpan pair;
        pair.key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        pair.valueBegin = i;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('{'))) {
            const QChar close = text[i] == QLatin1Char('{') ? QLatin1Char('}') : text[i];
            for (++i; i < n; ++i) {
                if (text[i] == close) {
                    if (i + 1 < n && text[i + 1] == close) {  // doubled: one of it
                        pair.value += close;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                pair.value += text[i];
            }
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            pair.valueEnd = end < 0 ? n : end;
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            pair.valueEnd = end < 0 ? n : end;
            pair.value = text.mid(i, pair.valueEnd - i).trimmed();
            i = end < 0 ? n : end + 1;
        }
        if (!pair.key.isEmpty())
            pairs.append(pair);
    }
    return pairs;
}

bool isSecretKey(const QString& key)
{
    for (const char* secret : {"Password", "PWD"})
        if (key.compare(QLatin1String(secret), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

ConnectionPairs parseConnectionString(const QString& text)
{
    ConnectionPairs pairs;
    for (const PairSpan& pair : pairSpans(text))
        pairs.append({pair.key, pair.value});
    return pairs;
}

QString maskSecrets(const QString& text)
{
    QString masked = text;
    const QList<PairSpan> pairs = pairSpans(text);
    for (auto pair = pairs.crbegin(); pair != pairs.crend(); ++pair)  // from the end: the spans stay valid
        if (isSecretKey(pair->key) && pair->valueEnd > pair->valueBegin)
            masked.replace(pair->valueBegin, pair->valueEnd - pair->valueBegin, QStringLiteral("****"));
    return masked;
}

QString oleDbValue(const QString& value)
{
    const bool plain = !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"'))
                       && !value.startsWith(QLatin1Char('\'')) && !value.startsWith(QLatin1Char('{'))
                       && value.trimmed() == value;
    if (plain)
        return value;
    return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

ConnectionPairs parseOdbcConnectionString(const QString& text)
{
    ConnectionPairs pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        while (i < n && (text[i].isSpace() || text[i] == QLatin1Char(';')))
            ++i;
        // The key runs to the next "=", across any ";"; without one, the rest is no pair.
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        if (i >= n || eq < 0)
            return pairs;
        const QString key = text.mid(i, eq - i);
        i = eq + 1;
        QString value;
        if (i < n && text[i] == QLatin1Char('{')) {
            // To the first "}" that is not doubled, or the end; "}}" is one "}".
            for (++i; i < n && (text[i] != QLatin1Char('}') || (i + 1 < n && text[i + 1] == QLatin1Char('}'))); ++i) {
                value += text[i];
                if (text[i] == QLatin1Char('}'))
                    ++i;
            }
            if (i < n)
                ++i;  // the closing brace; what follows it starts the next key
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            value = text.mid(i, (end < 0 ? n : end) - i);
            i = end < 0 ? n : end;
        }
        pairs.append({key, value});
    }
}

QString odbcRefusal(const ConnectionPairs& pairs, const QStringList& installedDrivers)
{
    for (qsizetype p = 0; p < pairs.size(); ++p) {
        const auto& [key, value] = pairs[p];
        static const QRegularExpression plainKey(QStringLiteral("^[A-Za-z0-9_]+( [A-Za-z0-9_]+)*$"));
        if (!plainKey.match(key).hasMatch())
            return QStringLiteral("The connection string holds \"%1=\", which is not a plain key; write each setting as "
                                  "key=value, separated by \";\".").arg(key);
        for (qsizetype q = 0; q < p; ++q)
            if (pairs[q].first.compare(key, Qt::CaseInsensitive) == 0)
                return QStringLiteral("The connection string gives \"%1\" twice; give each key once.").arg(key);
        for (const char* unchecked : {"FILEDSN", "SAVEFILE", "DMEnvAttr", "DMConnAttr", "DMStmtAttr"})
            if (key.compare(QLatin1String(unchecked), Qt::CaseInsensitive) == 0)
                return QStringLiteral("The connection string's key \"%1\" reads or writes files or settings that the "
                                      "window cannot check; use a data source name (DSN=) or an installed driver (Driver=).")
                    .arg(key);
        if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            return QStringLiteral("The value of \"%1\" begins with a quote, which unixODBC takes as part of the value; "
                                  "put a value that holds \";\" in braces: {...}.").arg(key);
    }
    if (hasKey(pairs, "DSN") && hasKey(pairs, "Driver"))
        return QStringLiteral("The connection string names both a data source (DSN=) and a driver (Driver=); name one.");
    // A driver is a name that unixODBC knows: a path would load any library.
    const QString driver = connectionValue(pairs, {"Driver"});
    if (hasKey(pairs, "Driver") && !installedDrivers.contains(driver, Qt::CaseInsensitive))
        return QStringLiteral("The driver \"%1\" is not one that unixODBC knows (odbcinst -q -d lists them); "
                              "name an installed driver.").arg(driver);
    return {};
}

OdbcConnection odbcConnection(const QString& stored, const QStringList& installedDrivers)
{
    OdbcConnection result;
    const auto pairs = parseConnectionString(stored);
    const QString provider = connectionValue(pairs, {"Provider"});
    QStringList parts;
    // Adds key=value, or refuses the string when the value cannot reach the driver as it is.
    auto add = [&](const QString& key, const QString& value, const char* what) {
        const std::optional<QString> written = odbcValue(value);
        if (!written && result.error.isEmpty())
            result.error = QStringLiteral("The %1 holds both \";\" and \"}\", which the database driver cannot be "
                                          "given; change it.").arg(QLatin1String(what));
        const QString text = written.value_or(QString());
        parts << (key.isEmpty() ? text : key + QLatin1Char('=') + text);  // no key: the value alone
    };

    if (provider.isEmpty() && (hasKey(pairs, "Driver") || hasKey(pairs, "DSN") || hasKey(pairs, "FILEDSN"))) {
        // Read as unixODBC's driver manager reads it, checked, and written
        // anew from what was checked: the manager and the driver both get
        // exactly the pairs that were looked at.
        const ConnectionPairs odbcPairs = parseOdbcConnectionString(stored);
        result.error = odbcRefusal(odbcPairs, installedDrivers);
        if (!result.error.isEmpty())
            return result;
        const QString dsn = connectionValue(odbcPairs, {"DSN"});
        for (const auto& [key, value] : odbcPairs)
            if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) != 0)
                add(key, value, "connection string");
        // QODBC puts "DSN=" before a string that names neither a driver nor a
        // server, so a data source's name then goes first and without its key.
        const QString rest = parts.join(QLatin1Char(';'));
        const bool named = rest.contains(QStringLiteral("DRIVER="), Qt::CaseInsensitive)
                           || rest.contains(QStringLiteral("SERVER="), Qt::CaseInsensitive);
        parts.clear();
        if (hasKey(odbcPairs, "DSN"))
            add(named ? QStringLiteral("DSN") : QString(), dsn, "data source name");
        if (!rest.isEmpty())
            parts << rest;
        result.connectString = parts.join(QLatin1Char(';'));
    } else {
        static const QRegularExpression sqlServer(QStringLiteral("^(SQLOLEDB|SQLNCLI|MSOLEDBSQL)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        if (!provider.isEmpty() && !sqlServer.match(provider).hasMatch()) {
            result.error = QStringLiteral("The provider \"%1\" does not reach SQL Server; choose a SQL Server provider.").arg(provider);
            return result;
        }
        QString server = connectionValue(pairs, {"Data Source", "Server", "Address", "Addr", "Network Address"});
        if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
            server.remove(0, 4);
        QString port;
        if (const qsizetype comma = server.indexOf(QLatin1Char(',')); comma >= 0) {
            port = server.mid(comma + 1).trimmed();
            server = server.left(comma).trimmed();
        }
        for (const char* local : {".", "(local)"}) {
            if (server.compare(QLatin1String(local), Qt::CaseInsensitive) == 0)
                server = QStringLiteral("localhost");
            else if (server.startsWith(QLatin1String(local) + QLatin1Char('\\'), Qt::CaseInsensitive))
                server = QStringLiteral("localhost") + server.mid(qsizetype(qstrlen(local)));
        }

        parts << QStringLiteral("Driver={FreeTDS}");
        add(QStringLiteral("Server"), server, "server name");
        if (!port.isEmpty())
            add(QStringLiteral("Port"), port, "port");
        const QString database = connectionValue(pairs, {"Initial Catalog", "Database"});
        if (!database.isEmpty())
            add(QStringLiteral("Database"), database, "database name");
        if (usesIntegratedSecurity(pairs)) {
            parts << QStringLiteral("Trusted_Connection=Yes");
        } else {
            if (hasKey(pairs, "User ID") || hasKey(pairs, "UID") || hasKey(pairs, "User"))
                add(QStringLiteral("UID"), connectionValue(pairs, {"User ID", "UID", "User"}), "user name");
            if (hasKey(pairs, "Password") || hasKey(pairs, "PWD"))
                add(QStringLiteral("PWD"), connectionValue(pairs, {"Password", "PWD"}), "password");
        }
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8");
        add(QStringLiteral("APP"), kApplicationName, "application name");
        result.connectString = parts.join(QLatin1Char(';')) + QLatin1Char(';');
        // 0 would mean no time limit at all; nonsense leaves the driver's own limit.
        bool number = false;
        const uint timeout = connectionValue(pairs, {"Connect Timeout", "Connection Timeout"}).toUInt(&number);
        if (number && timeout >= 1 && timeout <= 3600)
            result.connectOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=") + QString::number(timeout);
    }

    if (!result.error.isEmpty()) {
        result.connectString.clear();
        return result;
    }
    // QODBC reads any string holding ".dsn" as the name of a file data source.
    if (result.connectString.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive)) {
        result.connectString.clear();
        result.error = QStringLiteral("The connection string contains \".dsn\", which would be read as the name of a "
                                      "file data source; rename what holds it or use a data source name.");
    }
    return result;
}
