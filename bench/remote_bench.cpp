// Administering a server over ssh, as the window does it, on the link that
// TELVARA_TEST_HOST reaches (remote-bench.sh: a 100 ms round trip, and the
// plain loopback for comparison). For each step it prints the wall time, the
// calls to the server's file bridge (each one round trip) and, where the link
// runs through delay-relay.py, the bytes that crossed it each way as the
// relay counted them (TELVARA_RELAY_COUNTS):
//  1. start-up: from the ssh connection made to the window built on the
//     server's settings;
//  2. "Save settings" after one change;
//  3. "Refresh" on a log of 1,000,000 lines (30.5 MiB), "Yes" to the tail
//     question, to the tail painted;
//  4. Follow: a line appended on the server, to that line painted; median of 5;
//  5. Find over every line of that log ("No" to the tail question): the
//     next match of a text on one line, and every match of an expression
//     that 100,000 lines hold, each searched on the server.
// The figures are printed beside their targets and never judged: the program
// fails only when a step does not work at all.
//
// usage: remote_bench   (run by remote-bench.sh: TELVARA_TEST_HOST names the
//        server as ssh knows it, TELVARA_TEST_SERVER_FOLDER is the server's
//        shared data folder as this side may write it)
#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"
#include "logview/LogFile.h"
#include "logview/LogLinesModel.h"
#include "logview/ui/TLogFindBar.h"
#include "logview/ui/TLogPage.h"
#include "logview/ui/TLogView.h"
#include "machine/RemoteServer.h"
#include "mail/ui/TEmailPage.h"
#include "platform/linux/SshConnection.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each generated line is 32 bytes: "HH:MM:SS>" is 9, "collector line " is 15, and the seven digits
// with the newline are 8. So 1,000,000 lines make 32,000,000 bytes, the 30.5 MiB that
// prepareServer prints, which fits the 32 MiB it reserves without regrowing.
constexpr qint64 kLogLines = 1000000;

// Nanoseconds are divided by 1e6 as a double, so steps shorter than a millisecond still show a
// fraction; every printed time goes through this.
double ms(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The bytes the relay has passed on so far; unknown (-1) on a link without it.
struct Traffic {
    // Both fields stay -1 together, since traffic fills them together, so callers test only sent
    // to tell a counted link from one without the relay.
    qint64 sent = -1;
    qint64 received = -1;
};

// The counts file must hold exactly two numbers separated by one space, bytes sent then received;
// "1200 5400" gives {1200, 5400}. A missing file, an empty one or any other number of fields gives
// the unknown {-1, -1}.
Traffic traffic(const QString& countsFile)
{
    QFile f(countsFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> numbers = f.readAll().trimmed().split(' ');
    if (numbers.size() != 2)
        return {};
    return {numbers[0].toLongLong(), numbers[1].toLongLong()};
}

// Bytes shown in KiB with one decimal, e.g. 1536 becomes "1.5 KiB".
QString kb(qint64 bytes) { return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KiB"); }

// The figures are differences of two readings of the relay's running totals, so before must be
// read ahead of the timed step; startUp passes {0, 0} to report everything since the relay began.
QString bytesBetween(const Traffic& before, const Traffic& after)
{
    if (before.sent < 0 || after.sent < 0)
        return QStringLiteral("bytes: not counted (no relay on this link)");
    const qint64 sent = after.sent - before.sent, received = after.received - before.received;
    return QStringLiteral("bytes: %1 to the server, %2 from it, %3 in all")
        .arg(kb(sent), kb(received), kb(sent + received));
}

// Only labels a figure beside its target; no exit status depends on it.
const char* verdict(bool met) { return met ? "met" : "MISSED"; }

// Every step reports a step that did not work through this exception; main catches it, prints the
// text and returns 1.
[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

// Runs the event loop until `done` or `timeoutMs`; false on the timeout.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    // The timeout is checked before each pass, so done is tested at least once even when timeoutMs
    // is 0, and a condition already true returns at once.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Each pass lets queued events and timers run for at most 5 ms, then sleeps half a
        // millisecond; the window's timers fire only while events are processed here, so a plain
        // sleep would leave the window standing still.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

void idle(int milliseconds)
{
    // A condition that is never true makes waitFor run the event loop for the whole span, so the
    // window keeps working while the bench waits; its false result is dropped.
    waitFor([] { return false; }, milliseconds);
}

// Drives one window through the steps in the order main calls them: prepareServer writes the files
// that startUp and refresh check, startUp creates the connection, m_files and m_window that every
// later step uses, follow turns Follow on with a click and find turns it off if it is still
// checked.
class Bench {
public:
    // m_counts is created before this body runs, and the environment has to be set before startUp
    // launches ssh, whose children inherit it.
    Bench(SshTarget target, QString folder) : m_target(std::move(target)), m_folder(std::move(folder))
    {
        if (!m_counts.isValid())
            fail(QStringLiteral("no temporary folder"));
        // The relay, a child of ssh's, learns where to keep its counts.
        m_countsFile = m_counts.filePath(QStringLiteral("relay-counts"));
        qputenv("TELVARA_RELAY_COUNTS", QFile::encodeName(m_countsFile));
    }
    ~Bench()
    {
        m_window.reset();  // closes its log on the server while the link is up
        // m_ssh is still null when a step before startUp failed, hence the check before closing.
        if (m_ssh)
            m_ssh->close();
    }

    // Both files go to the server's folder through this side's path, not through the bridge, so
    // they exist before the window first connects.
    void prepareServer()
    {
        // The CRLF line ends and the Server value mail.before are what startUp checks after
        // loading, and what save compares after changing it to mail.changed.
        writeServerFile("Telvara.ini", "[GENERAL]\r\nFirstTimeUse=0\r\n[POP3]\r\nServer=mail.before\r\nPort=995\r\n");
        QByteArray log;
        log.reserve(32 * 1024 * 1024);
        char line[64];
        for (qint64 i = 1; i <= kLogLines; ++i) {
            const int n = std::snprintf(line, sizeof line, "%02lld:%02lld:%02lld>collector line %07lld\n",
                                        (i / 3600) % 24, (i / 60) % 60, i % 60, i);
            log.append(line, n);
        }
        m_lastLine = QString::fromLatin1(line).trimmed();
        writeServerFile("telvaralog.txt", log);
        std::printf("server: %lld log lines, %.1f MiB\n", kLogLines, double(log.size()) / 1048576.0);
    }

    // One timer runs through all three phases, so each phase is the difference of cumulative
    // readings: login first, then bridge as the time since login, then the window as what is left
    // of the total.
    void startUp()
    {
        QElapsedTimer timer;
        timer.start();
        m_ssh = std::make_unique<SshConnection>(m_target);
        if (!m_ssh->open())
            fail(QStringLiteral("ssh: ") + m_ssh->why());
        const double login = ms(timer);
        // On failure files is empty and why carries the reason.
        RemoteServer server = connectToServer(*m_ssh);
        if (!server.files)
            fail(QStringLiteral("no bridge: ") + server.why);
        const double bridge = ms(timer) - login;
        // A non-owning pointer taken before the files move into the window; it stays usable as
        // long as m_window lives and serves only to read round trip counts.
        m_files = server.files.get();
        m_window = std::make_unique<TMainFrm>(m_fake.platform(), std::move(server.files));
        const double total = ms(timer);
        // Read only after the window is built and reported against {0, 0}, so the bytes cover the
        // whole start-up, login included.
        const Traffic after = traffic(m_countsFile);

        // The fake platform records every message box; any box here fails the step with the first
        // box's text.
        if (!m_fake.boxes.shown().empty())
            fail(QStringLiteral("a box at start-up: ") + m_fake.boxes.shown().front().text);
        // The POP3 server field must show the value prepareServer wrote, which shows the settings
        // came from the server's file.
        if (m_window->TSEmail->ebPOP3Server->text() != QStringLiteral("mail.before"))
            fail(QStringLiteral("the server's settings were not loaded"));
        std::printf("\n1. connected to the window showing the server's settings: %.0f ms (target at most 2000 ms: %s)\n"
                    "   ssh login %.0f ms, bridge started and greeted %.0f ms, window built %.0f ms\n"
                    "   %llu round trips to the bridge; %s\n",
                    total, verdict(total <= 2000), login, bridge, total - login - bridge,
                    static_cast<unsigned long long>(m_files->roundTrips()),
                    qPrintable(bytesBetween(Traffic{0, 0}, after)));

        // The log page is made current and the window shown before refresh, so grab paints its
        // rows; the 300 ms idle lets the first layout and timers run outside the next step's
        // figures.
        m_window->resize(1000, 700);
        m_window->PageControl1->setCurrentWidget(m_window->TSLog);
        m_window->show();
        idle(300);
    }

    // Editing the field must enable "Save settings"; round trips and relay bytes are read just
    // around the click, whose handler runs before click returns, so the save is complete when the
    // file is checked.
    void save()
    {
        TMainFrm& w = *m_window;
        w.TSEmail->ebPOP3Server->setText(QStringLiteral("mail.changed"));
        if (!w.btnSaveSettings->isEnabled())
            fail(QStringLiteral("a change leaves \"Save settings\" disabled"));
        const quint64 trips = m_files->roundTrips();
        const Traffic before = traffic(m_countsFile);
        QElapsedTimer timer;
        timer.start();
        w.btnSaveSettings->click();
        const double took = ms(timer);
        const quint64 used = m_files->roundTrips() - trips;
        const Traffic after = traffic(m_countsFile);
        // The save counts only if the window cleared FConfigChanged and the server's file holds
        // the new value with the CRLF line end it was written with.
        if (w.FConfigChanged || !serverFile("Telvara.ini").contains("Server=mail.changed\r\n"))
            fail(QStringLiteral("\"Save settings\" did not save on the server"));
        std::printf("\n2. \"Save settings\": %llu round trips (target at most 3: %s), %.0f ms\n   %s\n",
                    static_cast<unsigned long long>(used), verdict(used <= 3), took,
                    qPrintable(bytesBetween(before, after)));
    }

    // One timer gives two figures, to the click's return (loaded) and to the rows painted; round
    // trips are split the same way into loading and painting.
    void refresh()
    {
        TLogView* view = m_window->TSLog->MemoMessage;
        LogLinesModel* lines = view->lines();
        // The fake answers Yes to the question, so only the tail is loaded.
        m_fake.boxes.expectAny(BoxAnswer::Yes);  // only the tail
        // Box count before the click; exactly one more box must appear, and its text must name
        // 1000000, the log's line count.
        const std::size_t boxes = m_fake.boxes.shown().size();
        const quint64 trips = m_files->roundTrips();
        const Traffic before = traffic(m_countsFile);
        QElapsedTimer timer;
        timer.start();
        m_window->TSLog->btnRefreshLog->click();
        const double loaded = ms(timer);
        const quint64 toLoad = m_files->roundTrips() - trips;
        view->grab();  // the rows in view painted, their text read
        const double painted = ms(timer);
        const quint64 used = m_files->roundTrips() - trips;
        const Traffic after = traffic(m_countsFile);

        if (m_fake.boxes.shown().size() != boxes + 1
            || !m_fake.boxes.shown().back().text.contains(QString::number(kLogLines)))
            fail(QStringLiteral("\"Refresh\" did not ask about the tail"));
        // -1 when no rows were loaded; the failure message then reads no painted row.
        const qint64 last = lines->rowCount() - 1;
        // A tail load holds exactly LogFile::TailLines rows and ends in view, and its last painted
        // row must equal m_lastLine.
        if (lines->rowCount() != LogFile::TailLines || !view->atEnd() || view->paintedRow(last).text != m_lastLine)
            fail(QStringLiteral("\"Refresh\" did not paint the tail: %1 rows, last \"%2\"")
                     .arg(lines->rowCount())
                     .arg(last >= 0 ? view->paintedRow(last).text : QString()));
        QString bytes = bytesBetween(before, after);
        // The 1 MiB target is printed only when the relay counted both readings; without them
        // there is nothing to compare.
        if (before.sent >= 0 && after.sent >= 0) {
            const qint64 crossed = (after.sent - before.sent) + (after.received - before.received);
            bytes += QStringLiteral(" (target at most 1 MiB: %1)").arg(QLatin1String(verdict(crossed <= 1024 * 1024)));
        }
        std::printf("\n3. \"Refresh\" on %lld lines, \"Yes\" to the tail, to the tail painted: %.0f ms\n"
                    "   %llu round trips to load (target at most 3: %s) + %llu to paint %lld rows; loaded in %.0f ms\n"
                    "   %s\n",
                    kLogLines, painted, static_cast<unsigned long long>(toLoad), verdict(toLoad <= 3),
                    static_cast<unsigned long long>(used - toLoad), view->visibleRows(), loaded, qPrintable(bytes));
    }

    void follow()
    {
        TLogView* view = m_window->TSLog->MemoMessage;
        LogLinesModel* lines = view->lines();
        // Box count before following, compared after the quiet spell: no box may appear anywhere
        // in this step.
        const std::size_t boxes = m_fake.boxes.shown().size();
        // One click turns Follow on; the 300 ms idle lets it start before the first append is
        // timed.
        m_window->TSLog->cbFollow->click();
        idle(300);

        // Lines come at any moment, not in step with the window's timers.
        std::mt19937 random(20260412);
        // A fixed seed gives the same five pauses of 0 to 999 ms on every run, so runs on
        // different links stay comparable while the appends still fall at varied points of the
        // window's timers.
        std::uniform_int_distribution<int> pause(0, 999);
        std::vector<double> times;
        QStringList each;
        for (int i = 1; i <= 5; ++i) {
            idle(pause(random));
            // Row count before the append; the line counts as arrived once the model holds more
            // rows, within 10 s.
            const qint64 rows = lines->rowCount();
            // Each text ends with its own number, so the check on the last painted row tells one
            // append from the previous one.
            const QString text = QStringLiteral("23:59:59>appended on the server, %1").arg(i);
            const quint64 trips = m_files->roundTrips();
            const Traffic before = traffic(m_countsFile);
            QElapsedTimer timer;
            timer.start();
            // Appended to the file through this side's path, as the collector would, so only the
            // window's following carries it across the link.
            appendToLog((text + QLatin1Char('\n')).toUtf8());
            if (!waitFor([&] { return lines->rowCount() > rows; }, 10000))
                fail(QStringLiteral("Follow did not show a line appended on the server within 10 s"));
            view->grab();
            const double shown = ms(timer);
            const Traffic after = traffic(m_countsFile);
            if (view->paintedRow(lines->rowCount() - 1).text != text)
                fail(QStringLiteral("Follow painted \"%1\" as the last row").arg(view->paintedRow(lines->rowCount() - 1).text));
            times.push_back(shown);
            // The round trips counted here run from before the append to after painting, so they
            // include any the window made while waiting for the line.
            QString line = QStringLiteral("%1 ms, %2 round trips").arg(shown, 0, 'f', 0).arg(m_files->roundTrips() - trips);
            if (before.sent >= 0 && after.sent >= 0)
                line += QStringLiteral(", %1").arg(kb((after.sent - before.sent) + (after.received - before.received)));
            each << line;
        }
        // While nothing is appended.
        const quint64 trips = m_files->roundTrips();
        // Five seconds with no append show what following costs on its own, in round trips and
        // bytes.
        const Traffic before = traffic(m_countsFile);
        QElapsedTimer quiet;
        quiet.start();
        idle(5000);
        const double quietMs = ms(quiet);
        const quint64 quietTrips = m_files->roundTrips() - trips;
        const Traffic after = traffic(m_countsFile);
        if (m_fake.boxes.shown().size() != boxes)
            fail(QStringLiteral("a box while following: ") + m_fake.boxes.shown().back().text);

        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        // With five times sorted, index 5 / 2 = 2 is the middle one, the median; the last is the
        // worst.
        const double median = sorted[sorted.size() / 2];
        std::printf("\n4. Follow, a line appended on the server to it painted: median %.0f ms of 5 "
                    "(target within 1000 ms: %s), worst %.0f ms\n   each: %s\n"
                    "   while nothing is appended: %llu round trips in %.0f s; %s\n",
                    median, verdict(median <= 1000), sorted.back(), qPrintable(each.join(QStringLiteral("; "))),
                    static_cast<unsigned long long>(quietTrips), quietMs / 1000.0,
                    qPrintable(bytesBetween(before, after)));
    }

    void find()
    {
        TLogPage* page = m_window->TSLog;
        TLogView* view = page->MemoMessage;
        LogLinesModel* lines = view->lines();
        // Follow is still checked from follow(); a click turns it off before the log is reloaded.
        if (page->cbFollow->isChecked())
            page->cbFollow->click();
        // No loads every line rather than the tail.
        m_fake.boxes.expectAny(BoxAnswer::No);  // every line
        quint64 trips = m_files->roundTrips();
        Traffic before = traffic(m_countsFile);
        QElapsedTimer timer;
        timer.start();
        page->btnRefreshLog->click();
        view->grab();
        const double loaded = ms(timer);
        Traffic after = traffic(m_countsFile);
        // At least, not exactly, 1,000,000 rows: follow appended five lines, so the log now has
        // 1,000,005.
        if (lines->rowCount() < kLogLines)
            fail(QStringLiteral("\"Refresh\" with \"No\" showed %1 rows").arg(lines->rowCount()));
        std::printf("\n5. Find on the server, over all %lld lines\n"
                    "   \"Refresh\", \"No\" to the tail (every line's start crosses the link): %.0f ms, "
                    "%llu round trips\n   %s\n",
                    lines->rowCount(), loaded, static_cast<unsigned long long>(m_files->roundTrips() - trips),
                    qPrintable(bytesBetween(before, after)));

        page->ShowFindBar();
        TLogFindBar* bar = page->FindBar;
        const struct {
            const char* what;
            LogPattern pattern;
            QString count;
        } searches[] = {
            {"the next line holding a text (one line holds it), counted",
             {QStringLiteral("collector line 0500000"), false, true},
             QStringLiteral("1 of 1 matches")},
            {"the next line matching an expression in any case (100,000 lines do), counted",
             {QStringLiteral("LINE 09\\d{5}$"), true, false},
             QStringLiteral("1 of 100000 matches")},
        };
        for (const auto& search : searches) {
            // Every search starts from the first row, so the next match is counted as 1 of its
            // total.
            view->goToRow(0);
            view->grab();
            bar->cbRegularExpression->setChecked(search.pattern.regularExpression);
            bar->cbMatchCase->setChecked(search.pattern.matchCase);
            bar->ebFind->setText(search.pattern.text);
            trips = m_files->roundTrips();
            before = traffic(m_countsFile);
            timer.restart();
            // Return in the find field starts the search; the figure runs to the found row
            // painted.
            QTest::keyClick(bar->ebFind, Qt::Key_Return);
            view->grab();
            const double found = ms(timer);
            after = traffic(m_countsFile);
            // The match label must read exactly the expected count; any other text fails the step.
            if (bar->lbMatches->text() != search.count)
                fail(QStringLiteral("Find \"%1\" showed \"%2\"").arg(search.pattern.text, bar->lbMatches->text()));
            std::printf("   %s: %.0f ms, %llu round trips, row %lld painted\n   %s\n", search.what, found,
                        static_cast<unsigned long long>(m_files->roundTrips() - trips), view->currentRow(),
                        qPrintable(bytesBetween(before, after)));
        }
    }

private:
    // Written as the server's administrator would: the file belongs to the folder's owner.
    void writeServerFile(const char* name, const QByteArray& content)
    {
        // m_folder ends with '/', as main checks, so the name is simply appended.
        const QString path = m_folder + QLatin1String(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
            fail(QStringLiteral("cannot write ") + path);
        f.close();
        // The file takes the owner and group of the folder itself, and mode 0660 gives both of
        // them read and write; a failure of stat, chown or chmod fails the step.
        struct stat st {};
        if (::stat(QFile::encodeName(m_folder).constData(), &st) != 0
            || ::chown(QFile::encodeName(path).constData(), st.st_uid, st.st_gid) != 0
            || ::chmod(QFile::encodeName(path).constData(), 0660) != 0)
            fail(QStringLiteral("cannot give ") + path + QStringLiteral(" to the folder's owner"));
    }
    // An empty array when the file cannot be opened, so save's contains check then fails.
    QByteArray serverFile(const char* name) const
    {
        QFile f(m_folder + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // As the collector writes: one line, appended.
    void appendToLog(const QByteArray& line)
    {
        // Opened in append mode at each call and closed when f goes out of scope, which writes the
        // line out before the wait for it begins.
        QFile f(m_folder + QStringLiteral("telvaralog.txt"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(line) != line.size())
            fail(QStringLiteral("cannot append to the server's log"));
    }

    SshTarget m_target;
    QString m_folder;
    // Holds the relay's counts file and is removed with the Bench.
    QTemporaryDir m_counts;
    QString m_countsFile;
    // The last log line prepareServer wrote, without its newline.
    QString m_lastLine;
    // Gives the window its platform, records the message boxes it shows, and answers them as
    // expectAny says.
    FakePlatform m_fake;
    std::unique_ptr<SshConnection> m_ssh;
    // Not owning; the files belong to m_window from startUp on.
    RemoteMachineFiles* m_files = nullptr;
    // Reset first in the destructor, so the window is gone before the connection closes.
    std::unique_ptr<TMainFrm> m_window;
};

} // namespace

int main(int argc, char* argv[])
{
    // Offscreen unless a platform is already chosen, so the bench runs without a display while
    // grab still paints.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString host = qEnvironmentVariable("TELVARA_TEST_HOST");
    const QString folder = qEnvironmentVariable("TELVARA_TEST_SERVER_FOLDER");
    // The folder must end with '/' since file names are appended to it directly.
    if (host.isEmpty() || !folder.endsWith(QLatin1Char('/'))) {
        std::fprintf(stderr, "usage: TELVARA_TEST_HOST=[user@]server[:port] TELVARA_TEST_SERVER_FOLDER=/folder/ %s\n"
                             "(bench/remote-bench.sh sets both up)\n",
                     argv[0]);
        // 2 for wrong usage, 1 when a step fails, 0 when every step worked.
        return 2;
    }
    QString why;
    // parseSshTarget gives no target, and a reason in why, for a host it cannot parse.
    const std::optional<SshTarget> target = parseSshTarget(host, &why);
    if (!target) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 2;
    }
    try {
        std::printf("remote_bench on %s\n", qPrintable(host));
        // The first failure skips the remaining steps, and Bench's destructor still closes the
        // window and the connection.
        Bench bench(*target, folder);
        bench.prepareServer();
        bench.startUp();
        bench.save();
        bench.refresh();
        bench.follow();
        bench.find();
    } catch (const std::exception& e) {
        // Figures already printed to stdout are flushed before the error goes to stderr, so they
        // come out first.
        std::fflush(stdout);
        std::fprintf(stderr, "remote_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
