// Stored connection strings that try to make unixODBC load a library of the
// writer's choice, opened through the real QODBC driver and driver manager
// (each in a process of its own): unchecked, the marker library is loaded;
// through the window's check, never.
#include "database/ConnectionString.h"
#include "platform/OdbcDrivers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class DriverManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString marker() const { return dir.filePath(QStringLiteral("loaded")); }
    bool markerLoaded() const { return QFile::exists(marker()); }

    // Opens the string through QODBC in a process of its own; whether the marker got loaded.
    bool loadsTheMarker(const QString& connectString, const QString& options = {})
    {
        QFile::remove(marker());
        QProcess open;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TELVARA_ODBC_MARKER"), marker());
        open.setProcessEnvironment(env);
        open.start(QStringLiteral(TELVARA_ODBC_OPEN), {connectString, options});
        EXPECT_TRUE(open.waitForFinished(30000));
        return markerLoaded();
    }

    QTemporaryDir dir;
};

TEST_F(DriverManagerTest, NoStoredStringLoadsALibraryOfItsOwn)
{
    const QString library = QStringLiteral(TELVARA_ODBC_MARKER_LIBRARY);
    const QString closed = QStringLiteral("Server=127.0.0.1;Port=1;UID=sa;");
    const QStringList hostile = {
        QStringLiteral("Driver=FreeTDS;%1PWD='p;Driver=%2;'").arg(closed, library),
        QStringLiteral("Driver=FreeTDS;%1PWD=\"p;Driver=%2;\"").arg(closed, library),
        QStringLiteral("Driver={FreeTDS};%1PWD={p};Driver=%2").arg(closed, library),
        QStringLiteral("Driver={FreeTDS};%1PWD={p}Driver=%2").arg(closed, library),
        QStringLiteral("Driver=%1;%2").arg(library, closed),
        QStringLiteral("driver=FreeTDS;%1DRIVER=%2").arg(closed, library),
    };
    const QStringList installed = installedOdbcDrivers();
    ASSERT_TRUE(installed.contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive));
    for (const QString& stored : hostile) {
        SCOPED_TRACE(stored.toStdString());
        // The string as it stands reaches the marker: the trick is real.
        EXPECT_TRUE(loadsTheMarker(stored));
        const OdbcConnection odbc = odbcConnection(stored, installed);
        if (odbc.error.isEmpty())
            EXPECT_FALSE(loadsTheMarker(odbc.connectString, odbc.connectOptions)) << odbc.connectString.toStdString();
        else
            EXPECT_TRUE(odbc.connectString.isEmpty());
    }
    // SAVEFILE would have the driver manager write a file of the string's choice.
    EXPECT_FALSE(odbcConnection(QStringLiteral("Driver=FreeTDS;%1SAVEFILE=%2").arg(closed, dir.filePath("saved")), installed)
                     .error.isEmpty());
    // And a plain string still reaches the real driver, which reports the closed port.
    const OdbcConnection plain = odbcConnection(QStringLiteral("Driver={FreeTDS};%1PWD={p;w}").arg(closed), installed);
    ASSERT_EQ(plain.error, QString());
    EXPECT_FALSE(loadsTheMarker(plain.connectString));
}

// The reasons, one for each way a string is refused.
TEST_F(DriverManagerTest, EveryTrickGetsItsReason)
{
    const QStringList installed{QStringLiteral("FreeTDS")};
    const struct {
        const char* stored;
        const char* reason;  // the message begins so
    } cases[] = {
        {"Driver=FreeTDS;PWD={p};Driver=/x.so", "The connection string gives \"Driver\" twice"},
        {"Driver=FreeTDS;PWD={p}x;Server=y", "The connection string holds \"x;Server=\", which is not a plain key"},
        {"Driver=FreeTDS; Server =y", "The connection string holds \"Server =\", which is not a plain key"},
        {"Driver=FreeTDS;PWD='p'", "The value of \"PWD\" begins with a quote"},
        {"FILEDSN=/tmp/x;Server=y", "The connection string's key \"FILEDSN\" reads or writes files"},
        {"DSN=x;SaveFile=/tmp/y", "The connection string's key \"SaveFile\" reads or writes files"},
        {"Driver=FreeTDS;DMConnAttr=[1]=x", "The connection string's key \"DMConnAttr\" reads or writes files"},
        {"DSN=x;Driver=FreeTDS", "The connection string names both a data source (DSN=) and a driver (Driver=)"},
        {"Driver=/x.so", "The driver \"/x.so\" is not one that unixODBC knows"},
    };
    for (const auto& c : cases) {
        const OdbcConnection odbc = odbcConnection(QLatin1String(c.stored), installed);
        EXPECT_TRUE(odbc.error.startsWith(QLatin1String(c.reason))) << c.stored << ": " << odbc.error.toStdString();
        EXPECT_TRUE(odbc.connectString.isEmpty()) << c.stored;
    }
}

} // namespace
