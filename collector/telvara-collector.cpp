// telvara-collector: the collector service that the administration window
// controls. It reads its settings when it starts, logs what it does to the
// shared log file, wakes up once every update interval, and stops promptly on
// SIGTERM. At start and at every interval it checks that it can reach the
// configured mailbox and logs what is waiting. It shares only that check with
// the window; otherwise the two agree on the settings file, the log file and
// the unit name.
#include "mail/MailCheck.h"

#include <systemd/sd-daemon.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

const char* const kDefaultDataDir = "/var/lib/Kestrane/Telvara";
// Anything larger is no settings file.
constexpr off_t kMaxSettingsSize = 16 * 1024 * 1024;
// The longest wait between two mail checks: ten years.
constexpr long long kMaxIntervalSeconds = 10LL * 366 * 86400;

// The folder is shared with the administrators' group: a link planted there
// is never followed, and only regular files are read or appended to.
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

// The whole file, or nothing when it is missing, a link, not a regular file,
// too large or unreadable.
std::optional<std::string> readRegular(const std::string& path)
{
    const int fd = openRegular(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() + size_t(n) <= size_t(kMaxSettingsSize))
        content.append(buffer, size_t(n));
    ::close(fd);
    if (n != 0)
        return std::nullopt;
    return content;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trim(const std::string& s)
{
    const auto begin = s.find_first_not_of(" \t\r\n\v\f");
    if (begin == std::string::npos)
        return {};
    return s.substr(begin, s.find_last_not_of(" \t\r\n\v\f") - begin + 1);
}

// The settings file: sections and keys match without regard to case, the
// first of two equal names wins, values are trimmed and unquoted.
class Settings {
public:
    bool load(const std::string& path)
    {
        std::optional<std::string> content = readRegular(path);
        if (!content)
            return false;
        // A line ends at LF, CR LF or a CR alone, as the window reads it.
        std::replace(content->begin(), content->end(), '\r', '\n');
        std::istringstream in(*content);
        std::string line, section;
        bool first = true;
        while (std::getline(in, line)) {
            if (first && line.rfind("\xEF\xBB\xBF", 0) == 0)
                line.erase(0, 3);
            first = false;
            const std::string text = trim(line);
            if (text.empty() || text[0] == ';')
                continue;
            if (text[0] == '[') {
                section = lower(trim(text.substr(1, text.find(']') - 1)));
                continue;
            }
            const auto eq = text.find('=');
            if (eq == std::string::npos || section.empty())
                continue;
            std::string value = trim(text.substr(eq + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            m_values.emplace(section + '/' + lower(trim(text.substr(0, eq))), value);
        }
        return true;
    }

    std::string text(const std::string& section, const std::string& key, const std::string& fallback) const
    {
        const auto it = m_values.find(lower(section + '/' + key));
        return it == m_values.end() ? fallback : it->second;
    }

    // A whole number within [min, max], or nothing (missing, not a number, out of range).
    std::optional<long long> integer(const std::string& section, const std::string& key, long long min,
                                     long long max) const
    {
        const std::string value = text(section, key, std::string());
        const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
        const char* digits = value.c_str() + (hex ? 2 : 0);
        if (*digits == '\0')
            return std::nullopt;
        char* end = nullptr;
        errno = 0;
        const long long result = std::strtoll(digits, &end, hex ? 16 : 10);
        if (errno || *end || result < min || result > max)
            return std::nullopt;
        return result;
    }

    bool boolean(const std::string& section, const std::string& key, bool fallback) const
    {
        const auto value = integer(section, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        return value ? *value != 0 : fallback;
    }

private:
    std::map<std::string, std::string> m_values;
};

// Each line opens the log afresh, so a log that the window has cleared or
// replaced keeps being written.
class Log {
public:
    explicit Log(std::string path) : m_path(std::move(path)) {}

    void line(const std::string& message) const
    {
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        const std::string text = std::string(stamp) + ' ' + message + '\n';
        const int fd = openRegular(m_path, O_WRONLY | O_APPEND | O_CREAT, 0660);
        if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()))
            std::fprintf(stderr, "telvara-collector: cannot write %s: %s\n", m_path.c_str(), std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
    }

private:
    std::string m_path;
};

struct Schedule {
    long long every = 1;
    long long unitSeconds = 86400;
    std::string unitName = "Days";
    long long seconds() const { return every * unitSeconds; }
};

// Every number is checked before it is used: nonsense or a value that would
// overflow gets a log line and the default.
Schedule scheduleFrom(const Settings& settings, const Log& log)
{
    Schedule s;
    const std::string unit = settings.text("EMAIL", "UpdateUnitIdx", "2");
    switch (unit == "2" ? 2 : settings.integer("EMAIL", "UpdateUnitIdx", 0, 2).value_or(-1)) {
    case 0: s.unitSeconds = 60; s.unitName = "Minutes"; break;
    case 1: s.unitSeconds = 3600; s.unitName = "Hours"; break;
    case 2: break;
    default: log.line("Update unit \"" + unit + "\" is not 0, 1 or 2; Days assumed"); break;
    }
    const std::string interval = settings.text("EMAIL", "UpdateInterval", "1");
    const long long most = kMaxIntervalSeconds / s.unitSeconds;
    if (const auto every = settings.integer("EMAIL", "UpdateInterval", 1, most))
        s.every = *every;
    else if (interval != "1")
        log.line("Update interval \"" + interval + "\" is not a whole number from 1 to " + std::to_string(most) +
                 "; checking every 1 instead");
    return s;
}

bool stopRequested()
{
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1;
}

// The configured incoming mailbox, checked as the window's "Test" checks it:
// counted, never fetched or deleted. One line in the log, the steps too when verbose.
void checkMail(const Settings& settings, const std::string& transport, bool verbose, const Log& log)
{
    const std::string name = lower(transport);
    if (name == "exchange (mapi)") {
        log.line("Mail check: Exchange (MAPI) cannot be reached from this system");
        return;
    }
    // Any other name than IMAP4's means POP3, as in the window.
    const bool imap = name == "imap4/smtp";
    const std::string section = imap ? "IMAP4" : "POP3";
    const mailcheck::Account account{imap ? mailcheck::Protocol::Imap4 : mailcheck::Protocol::Pop3,
                                     settings.text(section, "Server", ""),
                                     settings.text(section, "Port", ""),
                                     settings.boolean(section, "SSL", false),
                                     settings.text(section, "Account", ""),
                                     settings.text(section, "Password", "")};
    mailcheck::Options options;
    options.cancelled = stopRequested;  // a stop request ends the check at once
    if (verbose)
        options.onStep = [&log](const mailcheck::Step& step) { log.line("  " + step.text); };
    const mailcheck::Result result = mailcheck::check(account, options);
    const std::string server = account.server.empty() ? "" : ", " + mailcheck::printable(account.server);
    const std::string where = " (" + section + server + ")";
    if (result.passed)
        log.line("Mail check: " + result.summary + where);
    else if (stopRequested())
        log.line("Mail check stopped" + where + ": the service is stopping");
    else
        log.line("Mail check failed" + where + ": " + result.summary);
}

int help(const char* program)
{
    std::printf("Usage: %s [--data-dir DIR]\n"
                "The Telvara collector service, run by systemd as MainFrm.service.\n\n"
                "Options:\n"
                "  --data-dir DIR  the folder of Telvara.ini and telvaralog.txt (default %s)\n"
                "  -h, --help      show this help and exit\n"
                "  -v, --version   show the version and exit\n",
                program, kDefaultDataDir);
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
    const char* program = argc > 0 ? argv[0] : "telvara-collector";
    if (const char* slash = std::strrchr(program, '/'))
        program = slash + 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc)
            dataDir = argv[++i];
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return help(program);
        else if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0)
            return std::printf("%s %s\n", program, TELVARA_VERSION) > 0 ? 0 : 1;
        else if (std::strcmp(argv[i], "--data-dir") == 0)
            return wrongUsage(program, "missing the folder after", argv[i]);
        else
            return wrongUsage(program, argv[i][0] == '-' ? "unknown option" : "unexpected argument", argv[i]);
    }
    if (!dataDir.empty() && dataDir.back() != '/')
        dataDir += '/';

    // Files created in the shared folder: owner and group only.
    ::umask(0007);

    // Signals are taken synchronously, so a stop request ends the wait at once.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    const Log log(dataDir + "telvaralog.txt");
    Settings settings;
    const std::string settingsPath = dataDir + "Telvara.ini";
    if (!settings.load(settingsPath))
        log.line("Settings file " + settingsPath + " not found or not a readable regular file; defaults used");

    const bool verbose = settings.boolean("LOG", "verbose", false);
    const std::string transport = settings.text("EMAIL", "Transport", "POP3/SMTP");
    const Schedule schedule = scheduleFrom(settings, log);

    log.line("Telvara collector started: transport " + transport + ", mail checked every " +
             std::to_string(schedule.every) + " " + schedule.unitName +
             ", messages counted only (none fetched or deleted)");
    if (verbose) {
        log.line("Verbose log; settings read from " + settingsPath);
        for (const char* key : {"UpdateInterval", "UpdateUnitIdx", "DeleteEmail", "Transport"})
            log.line(std::string("  EMAIL/") + key + " = " + settings.text("EMAIL", key, "(default)"));
    }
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
