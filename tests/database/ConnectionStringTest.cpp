/*
 * Tests how stored connection strings are turned into what QODBC is given: odbcConnection takes a
 * stored string and the driver names it may use, and returns a connect string, connect options and
 * an error text. OLE DB provider strings are rewritten for FreeTDS and end with a fixed tail, ODBC
 * strings pass through with their driver braces dropped, and strings that would be misread come
 * back with an error and no connect string. The two parsers are also tested on their own:
 * parseConnectionString with OLE DB quoting and parseOdbcConnectionString with the driver
 * manager's reading. The last test opens a real QODBC connection to a closed port.
 */
#include "database/ConnectionString.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <gtest/gtest.h>

namespace {

// Every FreeTDS string in the cases below ends with this fixed tail.
constexpr char kTail[] = "TDS_Version=7.4;ClientCharset=UTF-8;APP=Telvara Administrator;";
// These are passed as the drivers a string may name, which is why the SQLite3 and FreeTDS ODBC
// strings are accepted.
const QStringList kDrivers = {QStringLiteral("FreeTDS"), QStringLiteral("SQLite3")};

TEST(ConnectionStringTest, OleDbBecomesFreeTdsAndOdbcStaysAsItIs)
{
    struct Case {
        const char* stored;
        QString odbc;
        const char* options;
    };
    const QString tail = QLatin1String(kTail);
    // Traced rewrites: "Data Source=." and "(local)" become localhost, "tcp:db01,1533" splits into
    // Server and Port, integrated security becomes Trusted_Connection=Yes and drops UID and PWD,
    // and a password quoted because of its ";" is put in braces. Connect Timeout=5 moves into the
    // options as a login timeout, while 0 and a value too large for the number type are dropped.
    const Case cases[] = {
        {"Provider=SQLOLEDB.1;Password=secret;Persist Security Info=True;User ID=sa;Initial Catalog=Telvara;Data Source=db01",
         "Driver={FreeTDS};Server=db01;Database=Telvara;UID=sa;PWD=secret;" + tail, ""},
        {"Provider=SQLNCLI11;Data Source=db01\\SQLEXPRESS;Initial Catalog=T;Integrated Security=SSPI;User ID=x;Password=y",
         "Driver={FreeTDS};Server=db01\\SQLEXPRESS;Database=T;Trusted_Connection=Yes;" + tail, ""},
        {"Provider=MSOLEDBSQL;Server=tcp:db01,1533;Database=T;Integrated Security=true",
         "Driver={FreeTDS};Server=db01;Port=1533;Database=T;Trusted_Connection=Yes;" + tail, ""},
        {"Provider=SQLOLEDB;Data Source=.;Initial Catalog=T;User ID=sa;Password=\"p;w=d\";Connect Timeout=5",
         "Driver={FreeTDS};Server=localhost;Database=T;UID=sa;PWD={p;w=d};" + tail, "SQL_ATTR_LOGIN_TIMEOUT=5"},
        {"Provider=SQLOLEDB;Data Source=(local)\\INST;Password=' x{y ';User ID=x}y",
         "Driver={FreeTDS};Server=localhost\\INST;UID=x}y;PWD={ x{y };" + tail, ""},
        {"Provider=SQLOLEDB;Data Source=db;Connect Timeout=0", "Driver={FreeTDS};Server=db;" + tail, ""},
        {"Provider=SQLOLEDB;Data Source=db;Connect Timeout=99999999999", "Driver={FreeTDS};Server=db;" + tail, ""},
        {"DRIVER={SQLite3};Database=/tmp/t.db;", "DRIVER=SQLite3;Database=/tmp/t.db", ""},
        {"Driver={FreeTDS};Server=db;UID=sa;PWD={a;b};", "Driver=FreeTDS;Server=db;UID=sa;PWD={a;b}", ""},
        {"UID=sa;DSN=telvara;PWD=x", "telvara;UID=sa;PWD=x", ""},  // QODBC puts DSN= before it
        {"DSN=telvara;Server=db", "DSN=telvara;Server=db", ""},    // but not before one that names a server
    };
    for (const Case& c : cases) {
        const OdbcConnection odbc = odbcConnection(QLatin1String(c.stored), kDrivers);
        // An empty error is what marks a string as accepted, so each case checks it before the
        // string and the options.
        EXPECT_EQ(odbc.error, QString()) << c.stored;
        EXPECT_EQ(odbc.connectString, c.odbc) << c.stored;
        EXPECT_EQ(odbc.connectOptions, QLatin1String(c.options)) << c.stored;
    }
}

TEST(ConnectionStringTest, WhatWouldBeMisreadIsRefused)
{
    // Refused here: a host name and a database name that contain "dsn", a FILEDSN entry, a quoted
    // password holding "}" (the "{" case above is accepted), and a provider other than the SQL
    // Server ones.
    for (const char* stored : {"Provider=SQLOLEDB;Data Source=db.dsn.example.org", "FILEDSN=/etc/telvara.dsn",
                               "Provider=SQLOLEDB;Data Source=db;Password=' x}y '",
                               "Driver={FreeTDS};Server=x;Database=my.dsnapshots", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb"}) {
        const OdbcConnection odbc = odbcConnection(QLatin1String(stored), kDrivers);
        EXPECT_FALSE(odbc.error.isEmpty()) << stored;
        // A refused string yields no connect string at all, so nothing partial can reach the
        // driver.
        EXPECT_TRUE(odbc.connectString.isEmpty()) << stored;
    }
}

TEST(ConnectionStringTest, ParsesQuotesAndBraces)
{
    // Blanks around keys and values are trimmed, "" inside double quotes and '' inside single
    // quotes give one quote, "}}" inside braces gives "}", and the entry without "=" is skipped,
    // so five entries give four pairs.
    const ConnectionPairs pairs = parseConnectionString(QStringLiteral(" A = 1 ;B=\"x;\"\"y\";C={p}}q};noequals;D='it''s'"));
    ASSERT_EQ(pairs.size(), 4);
    EXPECT_EQ(pairs[0], qMakePair(QStringLiteral("A"), QStringLiteral("1")));
    EXPECT_EQ(pairs[1].second, QStringLiteral("x;\"y"));
    EXPECT_EQ(pairs[2].second, QStringLiteral("p}q"));
    EXPECT_EQ(pairs[3].second, QStringLiteral("it's"));
}

// The driver manager's reading: quotes are characters, braces are quoting
// with "}}" for "}", a key runs to the next "=" across ";".
TEST(ConnectionStringTest, ReadsAsTheDriverManagerDoes)
{
    // Traced: single and double quotes are plain characters, so a ";" inside them still ends the
    // value and the rest becomes a Driver key. After a closing brace, the text up to the next "="
    // becomes the next key, "b;c". An unclosed brace keeps the rest, empty entries and an entry
    // without "=" are skipped, blanks are kept, and an empty key is still a pair.
    const struct {
        const char* text;
        ConnectionPairs pairs;
    } cases[] = {
        {" ;A=1;; B= 2 ;", {{"A", "1"}, {"B", " 2 "}}},
        {"PWD='p;Driver=/x.so;'", {{"PWD", "'p"}, {"Driver", "/x.so"}}},
        {"PWD=\"p;Driver=/x.so\"", {{"PWD", "\"p"}, {"Driver", "/x.so\""}}},
        {"PWD={a}}b;c};Driver={X}", {{"PWD", "a}b;c"}, {"Driver", "X"}}},
        {"PWD={a}b;c=d", {{"PWD", "a"}, {"b;c", "d"}}},
        {"PWD={open", {{"PWD", "open"}}},
        {"A=1;trailing", {{"A", "1"}}},
        {"A=1;=2", {{"A", "1"}, {"", "2"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseOdbcConnectionString(QLatin1String(c.text)), c.pairs) << c.text;
}

// A real FreeTDS connection to a port where nothing listens fails with the driver's text.
TEST(ConnectionStringTest, FreeTdsToAClosedPortFails)
{
    // Port 1 on the loopback address, with a 5-second connect timeout that becomes the login
    // timeout option.
    const OdbcConnection odbc = odbcConnection(
        QStringLiteral("Provider=SQLOLEDB.1;Data Source=127.0.0.1,1;Initial Catalog=T;User ID=sa;Password=x;Connect Timeout=5"),
        kDrivers);
    // The conversion has to succeed, so that the failure checked below comes from the driver and
    // not from the conversion.
    ASSERT_EQ(odbc.error, QString());
    {
        // The handle lives in its own scope so that it is destroyed before removeDatabase, which
        // Qt expects for a connection to be removed without a warning.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("closed-port"));
        db.setDatabaseName(odbc.connectString);
        db.setConnectOptions(odbc.connectOptions);
        EXPECT_FALSE(db.open());
        // The driver's error text must say something, not just be blank.
        EXPECT_FALSE(db.lastError().text().trimmed().isEmpty());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("closed-port"));
}

} // namespace
