// telvara-collector: the collector service that the administration window
// controls. It reads its settings when it starts, logs what it does to the
// shared log file, wakes up once every update interval, and stops promptly on
// SIGTERM. At start and at every interval it checks that it can reach the
// configured mailbox and logs what is waiting. It reads the settings file with
// the window's own reader and checks the mailbox with the window's own check,
// and takes the file names and the folder from the agreement both compile.
#include "mail/MailCheck.h"
#include "service/ServiceContract.h"
#include "settings/CollectorRanges.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsKeys.h"

#include <systemd/sd-daemon.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string dataDirUnder(const std::string& base)
{
    return base + '/' + ServiceContract::CompanyFolder + '/' + ServiceContract::ProductFolder;
}

const std::string kDefaultDataDir = dataDirUnder(ServiceContract::MachineStateFolder);

// The folder is shared with the administrators' group: a link planted there
// is never followed, and only regular files are appended to.
// O_NONBLOCK keeps a planted pipe from hanging the open.
int openRegular(const std::string& path, int flags, mode_t mode = 0)
{
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The settings file as the window reads it (ProfileDocument): its encoding,
// name matching, first-wins, number forms and the cut of long values. Text
// comes out as UTF-8 whatever the file's encoding.
class SettingsFile {
public:
    ProfileLoad load(const std::string& path)
    {
        return loadProfile(QString::fromStdString(path), m_document);
    }

    std::optional<std::string> value(const char* section, const char* key) const
    {
        const auto value = m_document.value(QLatin1String(section), QLatin1String(key));
        return value ? std::optional(value->toStdString()) : std::nullopt;
    }

    // The value, or the key table's default when the file has none.
    std::string text(const char* section, const char* key) const
    {
        return value(section, key).value_or(Settings::rowOf(section, key).defaultValue);
    }

    bool boolean(const char* section, const char* key) const
    {
        const bool fallback = std::string_view(Settings::rowOf(section, key).defaultValue) != "0";
        return m_document.readBool(QLatin1String(section), QLatin1String(key), fallback);
    }

private:
    ProfileDocument m_document;
};

// Each line opens the log afresh, so a log that the window has cleared or
// replaced keeps being written.
class Log {
public:
    Log(std::string path, mode_t mode) : m_path(std::move(path)), m_mode(mode) {}

    void line(const std::string& message) const
    {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        // Whatever a line holds (a server's words, a value from the settings),
        // it is one line of text: no control character, no terminal escape.
        const std::string text = std::string(stamp) + ' ' + mailcheck::asText(message) + '\n';
        const int fd = openRegular(m_path, O_WRONLY | O_APPEND | O_CREAT, m_mode);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()))
            std::fprintf(stderr, "telvara-collector: cannot write %s: %s\n", m_path.c_str(), std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
    }

private:
    std::string m_path;
    mode_t m_mode;
};

struct Schedule {
    long long every = 1;
    long long unitSeconds = 86400;
    std::string unitName = "Days";
    long long seconds() const { return every * unitSeconds; }
};

// Every number is checked before it is used: nonsense or a value that would
// overflow gets a log line and the default.
Schedule scheduleFrom(const SettingsFile& settings, const Log& log)
{
    Schedule s;
    const auto unit = settings.value("EMAIL", "UpdateUnitIdx");
    const long long unitIndex = unit ? CollectorRanges::wholeNumber(*unit, CollectorRanges::UpdateUnitIdx).value_or(-1) : 2;
    switch (unitIndex) {
    case 0: s.unitName = "Minutes"; break;
    case 1: s.unitName = "Hours"; break;
    case 2: break;
    default: log.line("Update unit \"" + *unit + "\" is not 0, 1 or 2; Days assumed"); break;
    }
    s.unitSeconds = CollectorRanges::unitSeconds(unitIndex);
    const auto interval = settings.value("EMAIL", "UpdateInterval");
    const CollectorRanges::Range range = CollectorRanges::updateInterval(unitIndex);
    if (const auto every = interval ? CollectorRanges::wholeNumber(*interval, range) : std::nullopt)
        s.every = *every;
    else if (interval)
        log.line("Update interval \"" + *interval + "\" is not " + CollectorRanges::describe(range) +
                 "; checking every 1 instead");
    return s;
}

// Every value the collector works with, as it reads them; passwords only as
// given or not.
void logSettings(const SettingsFile& settings, const std::string& path, const Log& log)
{
    log.line("Verbose log; settings read from " + path);
    for (const char* key : {"UpdateInterval", "UpdateUnitIdx", "DeleteEmail", "Transport"})
        log.line(std::string("  EMAIL/") + key + " = " + settings.value("EMAIL", key).value_or("(default)"));
    for (const char* section : {"POP3", "IMAP4"}) {
        const std::string prefix = std::string("  ") + section + '/';
        for (const char* key : {"Server", "Port", "Account"})
            log.line(prefix + key + " = " + settings.text(section, key));
        log.line(prefix + "SSL = " + (settings.boolean(section, "SSL") ? "yes" : "no"));
        log.line(prefix + "Password = " + (settings.text(section, "Password").empty() ? "(none)" : "(given)"));
    }
}

bool stopRequested()
{
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1;
}

// The configured incoming mailbox, checked as the window's "Test" checks it:
// counted, never fetched or deleted. One line in the log, the steps too when verbose.
void checkMail(const SettingsFile& settings, const std::string& transport, bool verbose, const Log& log)
{
    const int index = Settings::transportIndex(QString::fromStdString(transport));
    if (index == 0) {
        log.line("Mail check: Exchange (MAPI) cannot be reached from this system");
        return;
    }
    // Any other name than IMAP4's means POP3, as in the window.
    const bool imap = index == 2;
    const char* section = imap ? "IMAP4" : "POP3";
    const mailcheck::Account account{imap ? mailcheck::Protocol::Imap4 : mailcheck::Protocol::Pop3,
                                     settings.text(section, "Server"),
                                     settings.text(section, "Port"),
                                     settings.boolean(section, "SSL"),
                                     settings.text(section, "Account"),
                                     settings.text(section, "Password")};
    mailcheck::Options options;
    options.cancelled = stopRequested;  // a stop request ends the check at once
    if (verbose)
        options.onStep = [&log](const mailcheck::Step& step) { log.line("  " + step.text); };
    const mailcheck::Result result = mailcheck::check(account, options);
    const std::string server = account.server.empty() ? "" : ", " + mailcheck::printable(account.server);
    const std::string where = std::string(" (") + section + server + ")";
    const std::string inClear = !result.sentInClear ? std::string()
                                : std::string("; the account and password went unencrypted") +
                                      (result.offeredStartTls ? " although the server offers STARTTLS" : "");
    if (result.passed)
        log.line("Mail check: " + result.summary + where + inClear);
    else if (stopRequested())
        log.line("Mail check stopped" + where + ": the service is stopping");
    else
        log.line("Mail check failed" + where + ": " + result.summary + inClear);
}

int help(const char* program)
{
    std::printf("Usage: %s [--user] [--data-dir DIR]\n"
                "The Telvara collector service, run by systemd as %s.\n\n"
                "Options:\n"
                "  --user            per-user mode: the account's own folder %s\n"
                "  --data-dir DIR    the folder of %s and %s (default %s)\n"
                "  --print-data-dir  print the folder it would use and exit\n"
                "  -h, --help        show this help and exit\n"
                "  -v, --version     show the version and exit\n",
                program, ServiceContract::SystemdUnit, dataDirUnder(ServiceContract::userStateFolder()).c_str(),
                ServiceContract::SettingsFileName, ServiceContract::LogFileName, kDefaultDataDir.c_str());
    return 0;
}

int wrongUsage(const char* program, const char* what, const char* argument)
{
    std::fprintf(stderr, "%s: %s '%s' (see %s --help)\n", program, what, argument, program);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string dataDir = kDefaultDataDir;
    bool perUser = false;
    bool printDataDir = false;
    bool dataDirGiven = false;
    const char* program = argc > 0 ? argv[0] : "telvara-collector";
    if (const char* slash = std::strrchr(program, '/'))
        program = slash + 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
            dataDir = argv[++i];
            dataDirGiven = true;
        } else if (argv[i] == std::string("--") + ServiceContract::PerUserOption)
            perUser = true;
        else if (std::strcmp(argv[i], "--print-data-dir") == 0)
            printDataDir = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return help(program);
        else if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0)
            return std::printf("%s %s\n", program, TELVARA_VERSION) > 0 ? 0 : 1;
        else if (std::strcmp(argv[i], "--data-dir") == 0)
            return wrongUsage(program, "missing the folder after", argv[i]);
        else
            return wrongUsage(program, argv[i][0] == '-' ? "unknown option" : "unexpected argument", argv[i]);
    }
    if (perUser && !dataDirGiven)
        dataDir = dataDirUnder(ServiceContract::userStateFolder());
    if (printDataDir)
        return std::printf("%s\n", dataDir.c_str()) > 0 ? 0 : 1;
    if (!dataDir.empty() && dataDir.back() != '/')
        dataDir += '/';

    // Files created in the shared folder: owner and group only; in per-user
    // mode the owner alone.
    ::umask(perUser ? 0077 : 0007);

    // Signals are taken synchronously, so a stop request ends the wait at once.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    const Log log(dataDir + ServiceContract::LogFileName, perUser ? ServiceContract::UserFileMode : 0660);
    SettingsFile settings;
    const std::string settingsPath = dataDir + ServiceContract::SettingsFileName;
    const ProfileLoad loaded = settings.load(settingsPath);
    switch (loaded) {
    case ProfileLoad::Loaded: break;
    case ProfileLoad::Missing: log.line("Settings file " + settingsPath + " not found; defaults used"); break;
    case ProfileLoad::Unreadable:
    case ProfileLoad::TooLarge:
        log.line("Settings file not read (" + profileProblem(loaded, QString::fromStdString(settingsPath)).toStdString() +
                 "); defaults used");
        break;
    }

    const bool verbose = settings.boolean("LOG", "verbose");
    const std::string transport = settings.text("EMAIL", "Transport");
    const Schedule schedule = scheduleFrom(settings, log);

    log.line("Telvara collector started: transport " + transport + ", mail checked every " +
             std::to_string(schedule.every) + " " + schedule.unitName +
             ", messages counted only (none fetched or deleted)");
    if (verbose)
        logSettings(settings, settingsPath, log);
    sd_notify(0, "READY=1\nSTATUS=Checking mail");
    checkMail(settings, transport, verbose, log);
    sd_notify(0, "STATUS=Waiting for the next mail check");

    const long long seconds = schedule.seconds();
    for (;;) {
        timespec wait{time_t(seconds), 0};
        const int signal = sigtimedwait(&stopSignals, nullptr, &wait);
        if (signal == SIGTERM || signal == SIGINT)
            break;
        if (signal < 0 && errno == EINTR)
            continue;  // interrupted by something else: wait again
        if (signal < 0 && errno != EAGAIN) {
            log.line(std::string("Waiting for the next mail check failed: ") + std::strerror(errno));
            break;
        }
        checkMail(settings, transport, verbose, log);
        if (verbose)
            log.line("  next check in " + std::to_string(seconds) + " seconds");
    }

    sd_notify(0, "STOPPING=1");
    log.line("Telvara collector stopped");
    return 0;
}
