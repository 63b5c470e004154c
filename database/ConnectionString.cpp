#include "database/ConnectionString.h"

#include <QRegularExpression>

namespace {

const QString kApplicationName = QStringLiteral("Telvara Administrator");

bool hasKey(const ConnectionPairs& pairs, const char* wanted)
{
    for (const auto& pair : pairs)
        if (pair.first.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An ODBC value in braces when it holds what would end or confuse it.
QString odbcValue(const QString& value)
{
    static const QRegularExpression special(QStringLiteral("[;{}=]|^\\s|\\s$"));
    if (!value.contains(special))
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1Char('}'), QStringLiteral("}}")) + QLatin1Char('}');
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

ConnectionPairs parseConnectionString(const QString& text)
{
    ConnectionPairs pairs;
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
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\'') || text[i] == QLatin1Char('{'))) {
            const QChar close = text[i] == QLatin1Char('{') ? QLatin1Char('}') : text[i];
            for (++i; i < n; ++i) {
                if (text[i] == close) {
                    if (i + 1 < n && text[i + 1] == close) {  // doubled: one of it
                        value += close;
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i];
            }
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            i = end < 0 ? n : end + 1;
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), i);
            value = text.mid(i, (end < 0 ? n : end) - i).trimmed();
            i = end < 0 ? n : end + 1;
        }
        if (!key.isEmpty())
            pairs.append({key, value});
    }
    return pairs;
}

OdbcConnection odbcConnection(const QString& stored)
{
    OdbcConnection result;
    const auto pairs = parseConnectionString(stored);
    const QString provider = connectionValue(pairs, {"Provider"});

    if (provider.isEmpty() && (hasKey(pairs, "Driver") || hasKey(pairs, "DSN") || hasKey(pairs, "FILEDSN"))) {
        result.connectString = stored;
        // QODBC puts "DSN=" before a string that names neither a driver nor a
        // server, so a data source's name goes first and without its key.
        if (!stored.contains(QStringLiteral("DRIVER="), Qt::CaseInsensitive)
            && !stored.contains(QStringLiteral("SERVER="), Qt::CaseInsensitive)) {
            QStringList rest;
            for (const auto& [key, value] : pairs)
                if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) != 0)
                    rest << key + QLatin1Char('=') + odbcValue(value);
            result.connectString = odbcValue(connectionValue(pairs, {"DSN"})) + QLatin1Char(';') + rest.join(QLatin1Char(';'));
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

        QStringList parts{QStringLiteral("Driver={FreeTDS}"), QStringLiteral("Server=") + odbcValue(server)};
        if (!port.isEmpty())
            parts << QStringLiteral("Port=") + odbcValue(port);
        const QString database = connectionValue(pairs, {"Initial Catalog", "Database"});
        if (!database.isEmpty())
            parts << QStringLiteral("Database=") + odbcValue(database);
        if (usesIntegratedSecurity(pairs)) {
            parts << QStringLiteral("Trusted_Connection=Yes");
        } else {
            if (hasKey(pairs, "User ID") || hasKey(pairs, "UID") || hasKey(pairs, "User"))
                parts << QStringLiteral("UID=") + odbcValue(connectionValue(pairs, {"User ID", "UID", "User"}));
            if (hasKey(pairs, "Password") || hasKey(pairs, "PWD"))
                parts << QStringLiteral("PWD=") + odbcValue(connectionValue(pairs, {"Password", "PWD"}));
        }
        parts << QStringLiteral("TDS_Version=7.4") << QStringLiteral("ClientCharset=UTF-8")
              << QStringLiteral("APP=") + odbcValue(kApplicationName);
        result.connectString = parts.join(QLatin1Char(';')) + QLatin1Char(';');
        const QString timeout = connectionValue(pairs, {"Connect Timeout", "Connection Timeout"});
        if (!timeout.isEmpty())
            result.connectOptions = QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=") + QString::number(timeout.toUInt());
    }

    // QODBC reads any string holding ".dsn" as the name of a file data source.
    if (result.connectString.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive)) {
        result.connectString.clear();
        result.error = QStringLiteral("The connection string contains \".dsn\", which would be read as the name of a "
                                      "file data source; rename what holds it or use a data source name.");
    }
    return result;
}
