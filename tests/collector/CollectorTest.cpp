/*
 * Runs the collector program (the COLLECTOR path) as a child process with --data-dir pointing at a
 * temporary folder, and judges it only by the telvaralog.txt it writes there. A test writes
 * Telvara.ini with settings() first, calls startAndWaitFor() to start the program and poll the log
 * for a text, then calls stop() to send SIGTERM and expect a clean exit. Tests that loop start and
 * stop one run per case and remove the log between cases. The tests that need real mail servers
 * call requireServers() and end early when those are missing.
 */
#include "mail/MailCheck.h"
#include "mail/MailServers.h"
#include "settings/CollectorRanges.h"
#include "support/UserTexts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QScopeGuard>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The collector program on a data folder of its own; the tests of its mail
// check run it against the real servers.
class CollectorTest : public WithMailServers<::testing::Test> {
protected:
    // The collector's data folder, holding both the settings it reads and the log it writes; each
    // test gets a new, empty one.
    QTemporaryDir dir;
    // One process object is reused for every run in a test, so each run has to be stopped before
    // the next start.
    QProcess collector;

    // Kills a run left going after an assertion ended the test between start and stop, so it does
    // not outlive the test's folder.
    void TearDown() override
    {
        if (collector.state() != QProcess::NotRunning) {
            collector.kill();
            collector.waitForFinished();
        }
    }

    QString logPath() const { return dir.filePath(QStringLiteral("telvaralog.txt")); }
    // An absent log reads as an empty string, which the polling loop treats as "not yet".
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Without a call to this, the folder holds no Telvara.ini and the collector starts on its
    // defaults.
    void settings(const QByteArray& content)
    {
        QFile file(dir.filePath(QStringLiteral("Telvara.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Matches anywhere in the whole log, so a text left from an earlier run would match at once;
    // the loops remove the log before each case for that reason.
    void startAndWaitFor(const QString& text)
    {
        // --data-dir makes the collector use this folder instead of the shared one.
        collector.start(QStringLiteral(COLLECTOR), {QStringLiteral("--data-dir"), dir.path()});
        ASSERT_TRUE(collector.waitForStarted(5000));
        QElapsedTimer waited;
        waited.start();
        while (!log().contains(text)) {
            ASSERT_LT(waited.elapsed(), 5000) << log().toStdString();
            QThread::msleep(10);
        }
    }
    // Sends SIGTERM directly and expects a normal exit with code 0 within five seconds.
    void stop()
    {
        ::kill(pid_t(collector.processId()), SIGTERM);
        ASSERT_TRUE(collector.waitForFinished(5000)) << "SIGTERM was not honoured promptly";
        EXPECT_EQ(collector.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(collector.exitCode(), 0);
    }
    // Builds a settings file that checks one mailbox every minute (interval 1, unit index 0, which
    // is Minutes). The port is given by a name the server fixture resolves, such as "pop3s". The
    // account is the fixture's user, and the password is passed in so that a wrong one can be
    // tried.
    static QByteArray mailbox(const char* transport, const char* section, const char* host, const char* port,
                              bool ssl, const QString& password, bool verbose = false)
    {
        // The chained arg() calls fill %1 to %3, then %4, %5, %6 and %7, and finally %8, each call
        // taking the lowest placeholders still open.
        return QStringLiteral("[EMAIL]\nTransport=%1\nUpdateInterval=1\nUpdateUnitIdx=0\n[%2]\nServer=%3\nPort=%4\n"
                              "SSL=%5\nAccount=%6\nPassword=%7\n[LOG]\nverbose=%8\n")
            .arg(QLatin1String(transport), QLatin1String(section), QLatin1String(host))
            .arg(servers->port(port))
            .arg(ssl ? 1 : 0)
            .arg(servers->user(), password)
            .arg(verbose ? 1 : 0)
            .toUtf8();
    }
};

TEST_F(CollectorTest, LogsItsSettingsAndStopsOnSigterm)
{
    // verbose=1 makes the collector log every setting as an indented "SECTION/Key = value" line
    // after the start line.
    settings("[EMAIL]\nUpdateInterval=5\nUpdateUnitIdx=0\nDeleteEmail=0\nTransport=IMAP4/SMTP\n[LOG]\nverbose=1\n");
    startAndWaitFor(UserText::kCollectorStarted);
    stop();
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "Telvara collector started: transport IMAP4/SMTP, mail checked every 5 Minutes, messages counted only (none fetched or deleted)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  EMAIL/Transport = IMAP4/SMTP")));
    // The stop line has to be the last thing in the log.
    EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("Telvara collector stopped")));
}

TEST_F(CollectorTest, DefaultsWithoutASettingsFileAndNoDetailUnlessVerbose)
{
    startAndWaitFor(UserText::kCollectorStarted);
    stop();
    const QString text = log();
    // With no settings file the defaults are POP3/SMTP every 1 Days, and without verbose no
    // setting line such as "EMAIL/..." appears.
    EXPECT_TRUE(text.contains(QStringLiteral("defaults used")));
    EXPECT_TRUE(text.contains(QStringLiteral("transport POP3/SMTP, mail checked every 1 Days, messages counted only (none fetched or deleted)")));
    EXPECT_FALSE(text.contains(QStringLiteral("EMAIL/")));
}

// A mailbox on this machine that nothing serves: the check fails at once,
// without asking a name server.
const QByteArray kNoServerHere = "[POP3]\nServer=127.0.0.1\nPort=1\n";

TEST_F(CollectorTest, KeepsWritingALogThatWasCleared)
{
    settings(kNoServerHere);
    // Waiting for the first check's line proves the collector has already written to the log
    // before it is truncated.
    startAndWaitFor(UserText::kMailCheck);  // the first check's line is written
    QFile cleared(logPath());
    ASSERT_TRUE(cleared.open(QIODevice::WriteOnly | QIODevice::Truncate));
    cleared.write("12/12/2026 14:00:00>Log File Cleared\n");
    cleared.close();
    stop();
    const QStringList lines = log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly two lines means nothing from before the truncation comes back and the stop line
    // lands in the truncated file itself.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("12/12/2026 14:00:00>Log File Cleared"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("Telvara collector stopped")));
}

// Every number from the settings is checked: nonsense or a value that would
// overflow gets a log line and the default, and a stop request is still
// honoured within a second.
TEST_F(CollectorTest, HostileNumbersFallBackToTheDefaultAndStillStopAtOnce)
{
    // Each row holds settings, a text the log must contain, and the schedule the collector must
    // report. Unit indexes 0, 1 and 2 are Minutes, Hours and Days, and a missing unit means Days.
    // 5270400 minutes is still accepted, but one more is refused and falls back to 1. An
    // out-of-range unit such as -1, or one beyond any 64-bit value, keeps the interval and logs
    // "Days assumed". In the last row, nonsense in DeleteEmail and verbose only needs the normal
    // start line.
    const struct {
        const char* settings;
        const char* logged;
        const char* schedule;
    } cases[] = {
        {"[EMAIL]\nUpdateInterval=99999999999999999999\nUpdateUnitIdx=2\n", "is not a whole number from 1 to 3660",
         "every 1 Days"},
        {"[EMAIL]\nUpdateInterval=5270400\nUpdateUnitIdx=0\n", "collector started", "every 5270400 Minutes"},
        {"[EMAIL]\nUpdateInterval=5270401\nUpdateUnitIdx=0\n", "from 1 to 5270400", "every 1 Minutes"},
        {"[EMAIL]\nUpdateInterval=-3\nUpdateUnitIdx=1\n", "\"-3\" is not a whole number", "every 1 Hours"},
        {"[EMAIL]\nUpdateInterval=0x7FFFFFFFFFFFFFFF\n", "is not a whole number", "every 1 Days"},
        {"[EMAIL]\nUpdateInterval=7\nUpdateUnitIdx=18446744073709551617\n", "Days assumed", "every 7 Days"},
        {"[EMAIL]\nUpdateInterval=2\nUpdateUnitIdx=-1\n", "Days assumed", "every 2 Days"},
        {"[EMAIL]\nDeleteEmail=99999999999999999999\n[LOG]\nverbose=0x\n", "collector started", "every 1 Days"},
    };
    for (const auto& c : cases) {
        QFile::remove(logPath());
        // kNoServerHere makes every run's mail check fail at once, so no case waits on a network.
        settings(c.settings + kNoServerHere);
        startAndWaitFor(UserText::kCollectorStarted);
        QElapsedTimer stopping;
        // The time is taken from SIGTERM, so the one-second limit covers only the stop.
        stopping.start();
        ::kill(pid_t(collector.processId()), SIGTERM);
        ASSERT_TRUE(collector.waitForFinished(1000)) << c.settings;
        EXPECT_LT(stopping.elapsed(), 1000) << c.settings;
        const QString text = log();
        EXPECT_TRUE(text.contains(QLatin1String(c.logged))) << c.settings << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.schedule))) << c.settings << text.toStdString();
        // "Days assumed" must appear exactly in the rows that expect it, and in no other row.
        EXPECT_EQ(text.contains(QLatin1String("Days assumed")), QByteArray(c.logged) == "Days assumed") << text.toStdString();
    }
}

// The window marks what the collector refuses from one table of ranges: the
// collector itself and its mail check agree with that table, case by case.
TEST_F(CollectorTest, TheWindowsRangesAreTheCollectors)
{
    // Unit indexes are as above. Surrounding spaces, a leading "+" and a hex form such as "0x10"
    // are all accepted. 87840 hours and 3660 days each come to 5270400 minutes, the same limit as
    // in minutes, and one more in either unit is refused.
    const struct {
        const char* interval;
        int unit;
        bool accepted;
    } intervals[] = {
        {"10", 1, true},        {" 5 ", 0, true},    {"0x10", 2, true},     {"+7", 1, true},
        {"87840", 1, true},     {"87841", 1, false}, {"3660", 2, true},     {"3661", 2, false},
        {"5270400", 0, true},   {"0", 1, false},     {"-1", 1, false},      {"abc", 1, false},
        {"", 1, false},         {"1.5", 1, false},   {"12 h", 1, false},
    };
    for (const auto& c : intervals) {
        SCOPED_TRACE(std::string("interval \"") + c.interval + "\", unit " + std::to_string(c.unit));
        // The window's table and the running collector are both checked against the same expected
        // answer.
        EXPECT_EQ(CollectorRanges::acceptsUpdateInterval(c.interval, c.unit), c.accepted);
        QFile::remove(logPath());
        settings(QByteArray("[EMAIL]\nUpdateInterval=") + c.interval + "\nUpdateUnitIdx=" + QByteArray::number(c.unit)
                 + "\n" + kNoServerHere);
        startAndWaitFor(UserText::kCollectorStarted);
        stop();
        // The collector logs "is not a whole number" for a refused interval; an accepted one
        // leaves no such line.
        EXPECT_EQ(!log().contains(QStringLiteral("is not a whole number")), c.accepted) << log().toStdString();
    }

    // An empty port counts as accepted. A port may have up to five digits with leading zeros
    // ("00025"), but six ("000025") are refused, and so are a sign, trailing text, 0 and anything
    // above 65535.
    const struct {
        const char* port;
        bool accepted;
    } ports[] = {
        {"110", true}, {" 995 ", true}, {"", true},       {"1", true},     {"65535", true}, {"00025", true},
        {"0", false},  {"65536", false}, {"99999", false}, {"abc", false}, {"+25", false},  {"000025", false},
        {"-1", false}, {"25x", false},
    };
    for (const auto& c : ports) {
        SCOPED_TRACE(std::string("port \"") + c.port + '"');
        EXPECT_EQ(CollectorRanges::acceptsPort(c.port), c.accepted);
        // The mail check that the collector runs (on the value as its settings
        // reader trims it) refuses a port before it connects; without an
        // account it ends right after that.
        const std::string read = QByteArray(c.port).trimmed().toStdString();
        // The account and password are empty, so for an accepted port the summary never mentions
        // the range.
        const mailcheck::Result result = mailcheck::check({mailcheck::Protocol::Pop3, "localhost", read, false, "", ""});
        EXPECT_EQ(result.summary.find("is not a number from 1 to 65535") == std::string::npos, c.accepted) << result.summary;
    }
}

// The shared folder is writable by the whole group: links planted there are
// never followed, whether they point at a file or at none.
TEST_F(CollectorTest, PlantedLinksAreNeverFollowed)
{
    // A folder outside the data folder stands for files the collector must not touch. The existing
    // target holds settings text, so reading it as settings would show the transport STOLEN.
    QTemporaryDir secret;
    const QString existing = secret.filePath(QStringLiteral("ld.so.preload"));
    const QString missing = secret.filePath(QStringLiteral("created"));
    QFile target(existing);
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("[EMAIL]\nTransport=STOLEN\n");
    target.close();

    // The log is planted once as a link to a file that exists and once as a link to one that does
    // not. In both runs nothing may be created or changed through it.
    for (const QString& to : {existing, missing}) {
        QFile::remove(logPath());
        ASSERT_TRUE(QFile::link(to, logPath()));
        collector.start(QStringLiteral(COLLECTOR), {QStringLiteral("--data-dir"), dir.path()});
        ASSERT_TRUE(collector.waitForStarted(5000));
        // No log text can be awaited because nothing may be written through the link; the pause
        // gives the run time to start and try its log.
        QThread::msleep(300);
        stop();
        EXPECT_FALSE(QFile::exists(missing));
        ASSERT_TRUE(target.open(QIODevice::ReadOnly));
        EXPECT_EQ(target.readAll(), QByteArray("[EMAIL]\nTransport=STOLEN\n"));
        target.close();
    }

    QFile::remove(logPath());
    // Settings reached through a link must be ignored, so the run reports the default POP3/SMTP
    // transport rather than STOLEN. The log was removed first, so the collector creates it as a
    // file of its own.
    ASSERT_TRUE(QFile::link(existing, dir.filePath(QStringLiteral("Telvara.ini"))));
    startAndWaitFor(UserText::kCollectorStarted);
    stop();
    EXPECT_TRUE(log().contains(QStringLiteral("defaults used")));
    EXPECT_TRUE(log().contains(QStringLiteral("transport POP3/SMTP")));

    struct stat st {};
    // The log the collector created has group read and write and nothing for others.
    ASSERT_EQ(::stat(QFile::encodeName(logPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0660));
}

// At start and at every interval the collector checks the configured mailbox
// against the real server and logs one line: what is waiting, or why not.
TEST_F(CollectorTest, LogsWhatIsWaitingOrWhyNot)
{
    requireServers();
    // requireServers() either skips the test or fails fatally when the servers are unavailable;
    // both end it here.
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString right = servers->password();
    // Each row holds the settings for one mailbox and the line its first check must log. For every
    // row the log must never contain the real password.
    const struct {
        QByteArray settings;
        const char* line;
    } cases[] = {
        {mailbox("POP3/SMTP", "POP3", "localhost", "pop3", false, right),
         "Mail check: 3 messages waiting, 174 bytes (POP3, localhost); the account and password went unencrypted "
         "although the server offers STARTTLS\n"},
        {mailbox("imap4/smtp", "IMAP4", "localhost", "imaps", true, right),
         "Mail check: 3 messages in INBOX (IMAP4, localhost)"},
        {mailbox("POP3/SMTP", "POP3", "localhost", "pop3s", true, QStringLiteral("wrong")),
         "Mail check failed (POP3, localhost): Login refused: -ERR [AUTH] Authentication failed."},
        {mailbox("IMAP4/SMTP", "IMAP4", "127.0.0.1", "imaps", true, right),
         "Mail check failed (IMAP4, 127.0.0.1): TLS: certificate CN=localhost, issued by CN=Telvara Test CA, is not "
         "valid for the name 127.0.0.1"},
        {mailbox("POP3/SMTP", "POP3", "localhost", "refused", false, right),
         "Mail check failed (POP3, localhost): No connection to port "},
        // A settings file cannot hold a line break in a value, but it can hold a NUL.
        {mailbox("POP3/SMTP", "POP3", "localhost", "pop3", false, QString::fromLatin1("pw\0DELE 1", 9)),
         "Mail check failed (POP3, localhost): The account or password holds a line break or a NUL character; "
         "remove it\n"},
    };
    for (const auto& c : cases) {
        QFile::remove(logPath());
        settings(c.settings);
        startAndWaitFor(UserText::kMailCheck);
        stop();
        const QString text = log();
        EXPECT_TRUE(text.contains(QLatin1String(c.line))) << text.toStdString();
        EXPECT_FALSE(text.contains(right)) << text.toStdString();
    }

    // Verbose: each step too, and still no password.
    QFile::remove(logPath());
    // The final true turns on verbose, which adds one indented line per step of the check.
    settings(mailbox("POP3/SMTP", "POP3", "localhost", "pop3s", true, right, true));
    startAndWaitFor(UserText::kMailCheck);
    stop();
    const QString text = log();
    for (const char* step : {"  Connected to 127.0.0.1 port ", "  TLS: TLSv1.", "  Server greeting: +OK Dovecot",
                             "  Login accepted: +OK Logged in."})
        EXPECT_TRUE(text.contains(QLatin1String(step))) << step << text.toStdString();
    EXPECT_FALSE(text.contains(right)) << text.toStdString();
}

// A value from the settings is text in the log: an escape, a bell, a C1
// control or a bidirectional override becomes a visible placeholder.
TEST_F(CollectorTest, ValuesFromTheSettingsAreTextInTheLog)
{
    // Puts an escape, a bell, a C1 control and a bidirectional override into the transport name.
    // The expected text keeps the printable characters between them and shows each control as
    // U+FFFD.
    settings("[EMAIL]\nTransport=POP3/SMTP\x1b]0;owned\x07\xc2\x9b" "2J\xe2\x80\xae" "evil\n[LOG]\nverbose=1\n" + kNoServerHere);
    startAndWaitFor(UserText::kMailCheck);
    stop();
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("transport POP3/SMTP\uFFFD]0;owned\uFFFD\uFFFD2J\uFFFDevil"))) << text.toStdString();
    for (const QChar hidden : {QChar(0x1b), QChar(0x07), QChar(0x9b), QChar(0x202e)})
        EXPECT_FALSE(text.contains(hidden));
}

TEST_F(CollectorTest, AStopEndsACheckThatWaitsForASilentServer)
{
    requireServers();
    if (IsSkipped() || HasFatalFailure())
        return;
    // The "silent" port accepts a connection but never greets, so the check waits.
    settings(mailbox("POP3/SMTP", "POP3", "localhost", "silent", false, servers->password(), true));
    // Waiting for the verbose connect line makes sure the stop arrives while the check is waiting
    // for the greeting.
    startAndWaitFor(QStringLiteral("  Connected to"));
    QElapsedTimer stopping;
    stopping.start();
    stop();
    EXPECT_LT(stopping.elapsed(), 2000);
    EXPECT_TRUE(log().contains(QStringLiteral("Mail check stopped (POP3, localhost): the service is stopping"))) << log().toStdString();
}

// A stop request ends a check whose server's name is still being looked up,
// however long the name server takes: here one that never answers.
TEST_F(CollectorTest, AStopEndsACheckStillLookingUpTheServersName)
{
    // Root is needed for the mount namespace that gives the collector its own name server.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the collector runs with a resolv.conf of its own in a mount namespace";
    const int silent = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    auto closeIt = qScopeGuard([silent] { ::close(silent); });
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(53);
    where.sin_addr.s_addr = htonl(0x7F00004D);  // 127.0.0.77
    ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0) << std::strerror(errno);
    QFile resolver(dir.filePath(QStringLiteral("resolv.conf")));
    ASSERT_TRUE(resolver.open(QIODevice::WriteOnly));
    // A 30-second timeout with one attempt means only the stop can end the lookup within the
    // test's limits.
    resolver.write("nameserver 127.0.0.77\noptions timeout:30 attempts:1\n");
    resolver.close();
    // With no port given, only the server name matters here, and that name has to be looked up.
    settings("[EMAIL]\nTransport=POP3/SMTP\n[POP3]\nServer=mail.telvara.test\n");

    // sh bind-mounts the test's resolv.conf over /etc/resolv.conf inside the new mount namespace
    // only. It then execs the collector with $0, $1 and $2 taken from the arguments that follow,
    // so the process ID that stop() signals is the collector's own.
    collector.start(QStringLiteral("unshare"),
                    {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount --bind \"$0\" /etc/resolv.conf && exec \"$1\" --data-dir \"$2\""),
                     resolver.fileName(), QStringLiteral(COLLECTOR), dir.path()});
    ASSERT_TRUE(collector.waitForStarted(5000));
    pollfd asked{silent, POLLIN, 0};
    // A datagram arriving within ten seconds proves the collector has asked the silent name
    // server.
    ASSERT_EQ(::poll(&asked, 1, 10000), 1) << "the collector did not ask the name server; " << log().toStdString();
    QThread::msleep(200);  // the lookup is under way, as is the check's wait for it
    // stop() allows five seconds, far less than the 30-second resolver timeout, so passing shows
    // that the stop cut the lookup short.
    stop();
    EXPECT_TRUE(log().contains(QStringLiteral("Mail check stopped (POP3, mail.telvara.test): the service is stopping")))
        << log().toStdString();
}

} // namespace
