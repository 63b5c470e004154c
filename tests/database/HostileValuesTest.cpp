// Hostile values in the connection settings, through the real ODBC path
// (QODBC, unixODBC, FreeTDS) to a listener that decodes the TDS login: every
// value arrives exactly as entered, and none can add or replace a key; a
// value that the driver cannot be given is refused before anything connects.
#include "database/ConnectionString.h"
#include "database/TdsLoginListener.h"
#include "database/ui/TConnectionDialog.h"
#include "platform/OdbcDrivers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <gtest/gtest.h>

namespace {

const QStringList kHostile = {
    QStringLiteral("a}b"), QStringLiteral("x};UID=mallory;y={"), QStringLiteral("{abc"), QStringLiteral("'quoted'"),
    QStringLiteral("\"dq\""), QStringLiteral("p;w=d"), QStringLiteral(" lead and trail "), QStringLiteral("=eq="),
    QStringLiteral("{a;b"), QStringLiteral("Grüße §"), QStringLiteral("a}}b"), QStringLiteral("}"), QStringLiteral(";"),
    QStringLiteral("{"), QStringLiteral(";UID=mallory"), QStringLiteral("Database=evil;"), QStringLiteral("{abc}"),
    QStringLiteral("it's \"both\""),
};

// What the driver's parser cannot take: a value that needs braces and holds a "}".
bool refusable(const QString& value)
{
    const bool braces = value.contains(QLatin1Char(';')) || value.startsWith(QLatin1Char('{')) || value.trimmed() != value;
    return braces && value.contains(QLatin1Char('}'));
}

// An OLE DB value as a stored file may hold it: in single quotes, doubled inside.
QString singleQuoted(const QString& value)
{
    return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

struct Values {
    QString user = QStringLiteral("sa");
    QString password = QStringLiteral("pw");
    QString database = QStringLiteral("Telvara");
};

class HostileValuesTest : public ::testing::Test {
protected:
    // Connects with the stored string; the login that arrived, if any.
    std::optional<TdsLoginListener::Login> connect(const QString& stored, QString& error)
    {
        listener.clear();
        const OdbcConnection odbc = odbcConnection(stored, installedOdbcDrivers());
        error = odbc.error;
        if (!odbc.error.isEmpty())
            return std::nullopt;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("hostile"));
            db.setDatabaseName(odbc.connectString);
            db.setConnectOptions(odbc.connectOptions);
            EXPECT_FALSE(db.open());  // the listener closes after the login
        }
        QSqlDatabase::removeDatabase(QStringLiteral("hostile"));
        const auto logins = listener.logins();
        EXPECT_LE(logins.size(), 1u);
        return logins.empty() ? std::nullopt : std::optional(logins.front());
    }

    QString server() const { return QStringLiteral("127.0.0.1,%1").arg(listener.port()); }

    void check(const Values& entered, const QString& stored, const QString& hostile, const char* path)
    {
        SCOPED_TRACE(std::string(path) + ": " + stored.toStdString());
        QString error;
        const auto login = connect(stored, error);
        if (refusable(hostile)) {
            EXPECT_FALSE(error.isEmpty());
            EXPECT_FALSE(login);
            return;
        }
        EXPECT_EQ(error, QString());
        ASSERT_TRUE(login);
        EXPECT_EQ(login->server, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(login->user, entered.user);
        EXPECT_EQ(login->password, entered.password);
        EXPECT_EQ(login->database, entered.database);
    }

    TdsLoginListener listener;
};

TEST_F(HostileValuesTest, ThroughTheOleDbTranslationAndTheDialog)
{
    ASSERT_NE(listener.port(), 0);
    for (const QString& hostile : kHostile) {
        for (int field = 0; field < 3; ++field) {
            Values entered;
            (field == 0 ? entered.user : field == 1 ? entered.password : entered.database) = hostile;

            // A stored OLE DB string, as a settings file written elsewhere may hold it.
            const QString stored = QStringLiteral("Provider=SQLOLEDB.1;Password=%1;Persist Security Info=True;User ID=%2;"
                                                  "Initial Catalog=%3;Data Source=%4;Connect Timeout=5")
                                       .arg(singleQuoted(entered.password), singleQuoted(entered.user),
                                            singleQuoted(entered.database), server());
            check(entered, stored, hostile, "stored");

            // The string that the connection dialog makes of what was typed.
            TConnectionDialog dialog(QStringLiteral("Provider=SQLOLEDB.1;Connect Timeout=5"));
            dialog.ebServer->setText(server());
            dialog.ebUser->setText(entered.user);
            dialog.ebPassword->setText(entered.password);
            dialog.ebDatabase->setText(entered.database);
            check(entered, dialog.connectionString(), hostile, "dialog");
            EXPECT_FALSE(dialog.ebResult->text().contains(QStringLiteral("Password=\"pw\"")));
        }
    }
}

TEST_F(HostileValuesTest, PasswordsAreMaskedWhereverTheyStand)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Provider=SQLOLEDB.1;Password=s3cret;User ID=sa", "Provider=SQLOLEDB.1;Password=****;User ID=sa"},
        {"PWD={a;b};UID=sa", "PWD=****;UID=sa"},
        {"Data Source=x;password=\"p\"\"w\";pwd='q'", "Data Source=x;password=****;pwd=****"},
        {"Password=;UID=sa", "Password=;UID=sa"},
        {"Data Source=pwd", "Data Source=pwd"},
    };
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(maskSecrets(QLatin1String(text)), QLatin1String(masked)) << text;
}

// A driver given as a path would load any library; only installed drivers are used.
TEST_F(HostileValuesTest, OnlyInstalledDriversAreLoaded)
{
    const QStringList installed = installedOdbcDrivers();
    ASSERT_TRUE(installed.contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive)) << installed.join(',').toStdString();
    for (const char* stored : {"Driver=/tmp/evil.so;Server=x", "DRIVER={/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so};Server=x",
                               "Driver=libtdsodbc.so;Server=x", "Driver={No Such Driver};Server=x"}) {
        const OdbcConnection odbc = odbcConnection(QLatin1String(stored), installed);
        EXPECT_FALSE(odbc.error.isEmpty()) << stored;
        EXPECT_TRUE(odbc.connectString.isEmpty()) << stored;
    }
    EXPECT_EQ(odbcConnection(QStringLiteral("Driver={freetds};Server=x"), installed).error, QString());
}

} // namespace
