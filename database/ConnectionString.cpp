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
        // A driver is a name that unixODBC knows: a path would load any library.
        const QString driver = connectionValue(pairs, {"Driver"});
        if (hasKey(pairs, "Driver") && !installedDrivers.contains(driver, Qt::CaseInsensitive)) {
            result.error = QStringLiteral("The driver \"%1\" is not one that unixODBC knows (odbcinst -q -d lists them); "
                                          "name an installed driver.").arg(driver);
            return result;
        }
        result.connectString = stored;
        // QODBC puts "DSN=" before a string that names neither a driver nor a
        // server, so a data source's name goes first and without its key.
        if (!stored.contains(QStringLiteral("DRIVER="), Qt::CaseInsensitive)
            && !stored.contains(QStringLiteral("SERVER="), Qt::CaseInsensitive)) {
            add(QString(), connectionValue(pairs, {"DSN"}), "data source name");
            for (const auto& [key, value] : pairs)
                if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) != 0)
                    add(key, value, "connection string");
            result.connectString = parts.join(QLatin1Char(';'));
        }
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
