// What a server's bridge answers is checked, not trusted: line starts out of
// order or outside what was asked, runs of lines that are not there, names
// with control characters and a settings file over the limit are errors or
// left out, never used as sent. The bridge here is a peer served in a thread
// of the test, answering each method with what the case sets.
#include "logview/LogFile.h"
#include "machine/BridgeNames.h"
#include "machine/RemoteMachineFiles.h"

#include <QDBusConnection>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <gtest/gtest.h>
#include <map>

namespace {

using Offsets = QList<qlonglong>;
using Runs = QList<uint>;

// Answers every call with the arguments set for its method.
class ScriptedBridge final : public QDBusVirtualObject {
public:
    // Sets or replaces the reply arguments for one method. It locks because the test thread calls
    // it while the bridge thread may be answering.
    void answer(const QString& method, const QVariantList& arguments)
    {
        QMutexLocker lock(&m_mutex);
        m_answers[method] = arguments;
    }
    QString introspect(const QString&) const override { return QString(); }
    // Runs on the bridge thread. A method with no answer set gets an UnknownMethod error reply,
    // and true marks every message as handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_answers.find(message.member());
        connection.send(it == m_answers.end()
                            ? message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("not scripted"))
                            : message.createReply(it->second));
        return true;
    }

private:
    QMutex m_mutex;
    std::map<QString, QVariantList> m_answers;
};

class HostileBridgeTest : public ::testing::Test {
protected:
    // The bridge moves to its own thread and the server is created there. The blocking queued call
    // returns only once the server exists, so the test thread can then block in calls that the
    // bridge thread answers.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        bridge.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &bridge,
            [this] {
                server = new QDBusServer(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bridge")));
                QObject::connect(server, &QDBusServer::newConnection, server, [this](const QDBusConnection& peer) {
                    // Each new peer connection gets the scripted bridge at the bridge's object
                    // path.
                    QDBusConnection(peer).registerVirtualObject(QLatin1String(TelvaraBridge::ObjectPath), &bridge);
                });
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(server->isConnected());
        // Default Hello and OpenLog answers are set before RemoteMachineFiles is built, so
        // connect() and openLog() succeed unless a test re-scripts them.
        hello(QStringLiteral("/var/lib/Kestrane/Telvara/"), QStringLiteral("alice"));
        bridge.answer(QStringLiteral("OpenLog"),
                      {0, 1u, QStringLiteral("2049:77"), qlonglong(100), qlonglong(-1), qlonglong(-1)});
        bridge.answer(QStringLiteral("CloseLog"), {});
        files = std::make_unique<RemoteMachineFiles>(server->address(), QStringLiteral("gateway"));
    }
    // The log and files go first, while the server still runs. The server is deleted on the thread
    // that made it, and only then is the thread stopped.
    void TearDown() override
    {
        log.reset();
        files.reset();
        QMetaObject::invokeMethod(&bridge, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    void hello(const QString& folder, const QString& account)
    {
        // A Hello answer is the bridge version, the folder, a flag and the account, in that order.
        bridge.answer(QStringLiteral("Hello"), {quint32(TelvaraBridge::Version), folder, true, account});
    }
    // A log of 100 bytes, open in the bridge.
    const LogFile& openLog()
    {
        EXPECT_TRUE(files->connect()) << files->why().toStdString();
        log = files->openLog(false);
        EXPECT_TRUE(log);
        return *log;
    }

    QTemporaryDir dir;
    QThread thread;
    ScriptedBridge bridge;
    QDBusServer* server = nullptr;
    std::unique_ptr<RemoteMachineFiles> files;
    std::unique_ptr<LogFile> log;
};

TEST_F(HostileBridgeTest, AFolderOrAccountThatIsNotPlainTextRefusesTheConnection)
{
    const struct {
        const char* name;
        QString folder, account;
        bool taken;
    } cases[] = {
        {"as installed", QStringLiteral("/var/lib/Kestrane/Telvara/"), QStringLiteral("alice"), true},
        {"no folder on the server", QString(), QStringLiteral("alice"), true},
        {"a relative folder", QStringLiteral("var/lib/"), QStringLiteral("alice"), false},
        {"a folder without its separator", QStringLiteral("/var/lib"), QStringLiteral("alice"), false},
        {"a line break in the folder", QStringLiteral("/var/\nlib/"), QStringLiteral("alice"), false},
        {"an escape in the account", QStringLiteral("/var/lib/"), QStringLiteral("al\x1b[2Jice"), false},
        {"a bidi override in the account", QStringLiteral("/var/lib/"), QStringLiteral("al\u202Eice"), false},
    };
    // A Hello answer with two of its four arguments: connect() must fail with the form message.
    bridge.answer(QStringLiteral("Hello"), {quint32(TelvaraBridge::Version), QStringLiteral("/var/lib/")});
    EXPECT_FALSE(files->connect()) << "half a greeting";
    EXPECT_TRUE(files->why().contains(QStringLiteral("answered Hello in a form this window does not take")))
        << files->why().toStdString();
    // Each case re-scripts Hello and reconnects. An empty folder is taken, a folder must be
    // absolute and end in its separator, and control or bidi characters refuse the connection.
    for (const auto& c : cases) {
        hello(c.folder, c.account);
        EXPECT_EQ(files->connect(), c.taken) << c.name;
        if (!c.taken) {
            EXPECT_TRUE(files->why().contains(QStringLiteral("in a form this window does not take"))) << c.name;
        }
    }
}

TEST_F(HostileBridgeTest, LineStartsAndMatchesThatCannotBeAreReadErrors)
{
    // The log opened here is 100 bytes long.
    const LogFile& file = openLog();
    const struct {
        const char* name;
        QVariantList answer;
        bool taken;
    } tails[] = {
        {"in order", {true, qlonglong(50), QVariant::fromValue(Offsets{50, 70, 90}), QByteArray()}, true},
        {"out of order", {true, qlonglong(50), QVariant::fromValue(Offsets{50, 90, 70}), QByteArray()}, false},
        {"twice the same", {true, qlonglong(50), QVariant::fromValue(Offsets{50, 70, 70}), QByteArray()}, false},
        {"not from the tail's start", {true, qlonglong(50), QVariant::fromValue(Offsets{10, 70}), QByteArray()}, false},
        {"past the end asked", {true, qlonglong(50), QVariant::fromValue(Offsets{50, 400}), QByteArray()}, false},
        {"a start past the end", {true, qlonglong(150), QVariant::fromValue(Offsets{150}), QByteArray()}, false},
        {"a negative start", {true, qlonglong(-8), QVariant::fromValue(Offsets{-8, 4}), QByteArray()}, false},
        {"more lines than asked", {true, qlonglong(0), QVariant::fromValue(Offsets{0, 1, 2, 3}), QByteArray()}, false},
    };
    // startOfLastLines(100, 3, ...) asks for the last three line starts before offset 100. An
    // answer is taken only if its starts rise strictly, begin at the tail's start, lie within 0 to
    // 100 and number at most three.
    for (const auto& c : tails) {
        bridge.answer(QStringLiteral("StartOfLastLines"), c.answer);
        std::vector<qint64> starts;
        EXPECT_EQ(file.startOfLastLines(100, 3, &starts).has_value(), c.taken) << c.name;
    }

    const struct {
        const char* name;
        Offsets starts;
        qlonglong end;
        bool taken;
    } indexes[] = {
        {"in order", {20, 30, 40}, 100, true},
        {"out of order", {20, 40, 30}, 100, false},
        {"not from the start asked", {0, 30}, 100, false},
        {"past the end it names", {20, 130}, 100, false},
        {"an end before the start", {}, 10, false},
    };
    // indexLines from offset 20: the starts must rise, begin at 20 and not pass the end named, and
    // that end may not lie before 20. A refused answer leaves starts empty.
    for (const auto& c : indexes) {
        bridge.answer(QStringLiteral("IndexLines"), {true, QVariant::fromValue(c.starts), c.end, QByteArray()});
        std::vector<qint64> starts;
        qint64 end = 0;
        EXPECT_EQ(file.indexLines(20, starts, end), c.taken) << c.name;
        if (!c.taken) {
            EXPECT_TRUE(starts.empty()) << c.name;
        }
    }

    const struct {
        const char* name;
        Runs runs;
        std::optional<std::vector<qint64>> lines;
    } finds[] = {
        {"two runs", {1, 2, 5, 1}, std::vector<qint64>{1, 2, 5}},
        {"none", {}, std::vector<qint64>{}},
        {"half a run", {1, 2, 5}, std::nullopt},
        {"a run past the lines asked", {8, 3}, std::nullopt},
        {"an empty run", {1, 0}, std::nullopt},
        {"runs that touch", {1, 2, 3, 1}, std::nullopt},
        {"runs out of order", {5, 1, 1, 1}, std::nullopt},
        {"four thousand million lines", {0, 0xFFFFFFFFu}, std::nullopt},
    };
    for (const auto& c : finds) {
        bridge.answer(QStringLiteral("FindLines"), {QVariant::fromValue(c.runs)});
        EXPECT_EQ(file.matchingLinesThere({QStringLiteral("x")}, 0, 100, 10, LogFile::Matches::All), c.lines) << c.name;
    }
    bridge.answer(QStringLiteral("FindLines"), {5u});  // a number where runs belong
    EXPECT_FALSE(file.matchingLinesThere({QStringLiteral("x")}, 0, 100, 10, LogFile::Matches::All));

    const struct {
        const char* name;
        qlonglong lines, end;
        bool taken;
    } counts[] = {
        {"a count", 5, 100, true},
        {"more lines than bytes", 101, 100, false},
        {"a million million lines", qlonglong(1) << 40, 100, false},
        {"a negative count", -1, 100, false},
        {"a negative end", 0, -1, false},
    };
    // A count is taken only from 0 up to the end; a log cannot hold more lines than bytes.
    for (const auto& c : counts) {
        bridge.answer(QStringLiteral("CountLines"), {true, c.lines, c.end});
        EXPECT_EQ(file.countLines().has_value(), c.taken) << c.name;
    }

    // More bytes than a read asked for.
    bridge.answer(QStringLiteral("Read"), {QByteArray(2 << 20, 'x')});
    char buffer[100];
    // A reply longer than the buffer gives -1; one that fills it exactly gives 100.
    EXPECT_EQ(file.read(0, buffer, sizeof buffer), -1);
    bridge.answer(QStringLiteral("Read"), {QByteArray(100, 'x')});
    EXPECT_EQ(file.read(0, buffer, sizeof buffer), 100);
}

TEST_F(HostileBridgeTest, NamesShownOrChosenAreOnlyPlainOnes)
{
    ASSERT_TRUE(files->connect());
    // A Folders answer is the folder, a number, the names and a flag.
    bridge.answer(QStringLiteral("Folders"),
                  {QStringLiteral("/srv"), 0,
                   QStringList{QStringLiteral("out"), QStringLiteral("two\nlines"), QStringLiteral(".."),
                               QStringLiteral("../etc"), QStringLiteral(".hidden"), QStringLiteral("a/b"),
                               QStringLiteral("bidi\u202Etxt"), QString(), QStringLiteral("Grüße")},
                   true});
    // Names with line breaks, bidi controls or a slash are dropped, and so are empty, "..",
    // "../etc" and ".hidden"; plain names, non-ASCII ones among them, remain.
    SafeFile::FolderListing listing = files->folders(QStringLiteral("/srv"));
    EXPECT_EQ(listing.folder, QStringLiteral("/srv"));
    EXPECT_EQ(listing.names, QStringList({"out", "Grüße"}));

    // A folder echoed back that is relative, carries an escape or is empty turns the whole listing
    // into an EPROTO error with no names.
    for (const QString& folder : {QStringLiteral("srv"), QStringLiteral("/srv\x1b[2J"), QString()}) {
        bridge.answer(QStringLiteral("Folders"), {folder, 0, QStringList{QStringLiteral("out")}, true});
        listing = files->folders(QStringLiteral("/srv"));
        EXPECT_EQ(listing.error, EPROTO) << folder.toStdString();
        EXPECT_TRUE(listing.names.isEmpty());
    }

    bridge.answer(QStringLiteral("OdbcDrivers"),
                  {QStringList{QStringLiteral("ODBC Driver 18 for SQL Server"), QStringLiteral("red\x1b[31m"), QString()}});
    // Driver names with control characters, and empty ones, are left out of the list.
    EXPECT_EQ(files->odbcDrivers(), QStringList{QStringLiteral("ODBC Driver 18 for SQL Server")});
}

TEST_F(HostileBridgeTest, ASettingsFileOverTheLimitIsNotParsed)
{
    ASSERT_TRUE(files->connect());
    // One byte over MaxProfileSize gives TooLarge; a small file in the same answer form loads.
    bridge.answer(QStringLiteral("ReadSettings"),
                  {int(ProfileLoad::Loaded), QByteArray(MaxProfileSize + 1, 'x'), 0});
    ProfileDocument document;
    EXPECT_EQ(files->readSettings(document), ProfileLoad::TooLarge);
    bridge.answer(QStringLiteral("ReadSettings"),
                  {int(ProfileLoad::Loaded), QByteArray("[POP3]\r\nServer=mail\r\n"), 0});
    EXPECT_EQ(files->readSettings(document), ProfileLoad::Loaded);
}

} // namespace
