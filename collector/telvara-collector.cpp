// telvara-collector: the collector service that the administration window
// controls. It reads its settings when it starts, logs what it does to the
// shared log file, wakes up once every update interval, and stops promptly on
// SIGTERM. It shares no code with the window: the two agree only on the
// settings file, the log file and the unit name.
#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

const char* const kDefaultDataDir = "/var/lib/Kestrane/Telvara";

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
        std::ifstream in(path);
        if (!in)
            return false;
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

    long integer(const std::string& section, const std::string& key, long fallback) const
    {
        const std::string value = text(section, key, std::string());
        if (value.empty())
            return fallback;
        const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
        char* end = nullptr;
        errno = 0;
        const long result = std::strtol(value.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
        return errno || *end ? fallback : result;
    }

    bool boolean(const std::string& section, const std::string& key, bool fallback) const
    {
        return integer(section, key, fallback ? 1 : 0) != 0;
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
        if (std::FILE* file = std::fopen(m_path.c_str(), "a")) {
            std::fprintf(file, "%s %s\n", stamp, message.c_str());
            std::fclose(file);
        } else {
            std::fprintf(stderr, "telvara-collector: cannot write %s: %s\n", m_path.c_str(), std::strerror(errno));
        }
    }

private:
    std::string m_path;
};

struct Schedule {
    long every = 1;
    long unitSeconds = 86400;
    std::string unitName = "Days";
};

Schedule scheduleFrom(const Settings& settings, const Log& log)
{
    Schedule s;
    const std::string interval = settings.text("EMAIL", "UpdateInterval", "1");
    char* end = nullptr;
    const long every = std::strtol(interval.c_str(), &end, 10);
    if (interval.empty() || *end || every <= 0)
        log.line("Update interval \"" + interval + "\" is not a positive whole number; checking every 1 instead");
    else
        s.every = every;
    switch (settings.integer("EMAIL", "UpdateUnitIdx", 2)) {
    case 0: s.unitSeconds = 60; s.unitName = "Minutes"; break;
    case 1: s.unitSeconds = 3600; s.unitName = "Hours"; break;
    case 2: break;
    default: log.line("Update unit is not set; Days assumed"); break;
    }
    return s;
}

int usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--data-dir DIR]\n  DIR holds Telvara.ini and telvaralog.txt (default %s)\n",
                 program, kDefaultDataDir);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string dataDir = kDefaultDataDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc)
            dataDir = argv[++i];
        else
            return usage(argv[0]);
    }
    if (!dataDir.empty() && dataDir.back() != '/')
        dataDir += '/';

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
        log.line("Settings file " + settingsPath + " not found; defaults used");

    const bool verbose = settings.boolean("LOG", "verbose", false);
    const std::string transport = settings.text("EMAIL", "Transport", "POP3/SMTP");
    const bool deleteEmail = settings.boolean("EMAIL", "DeleteEmail", true);
    const Schedule schedule = scheduleFrom(settings, log);

    log.line("Telvara collector started: transport " + transport + ", mail checked every " +
             std::to_string(schedule.every) + " " + schedule.unitName + ", fetched mail " +
             (deleteEmail ? "deleted from" : "left on") + " the server");
    if (verbose) {
        log.line("Verbose log; settings read from " + settingsPath);
        for (const char* key : {"UpdateInterval", "UpdateUnitIdx", "DeleteEmail", "Transport"})
            log.line(std::string("  EMAIL/") + key + " = " + settings.text("EMAIL", key, "(default)"));
    }
    sd_notify(0, "READY=1\nSTATUS=Waiting for the next mail check");

    const long seconds = schedule.every * schedule.unitSeconds;
    for (long check = 1;; ++check) {
        timespec wait{seconds, 0};
        const int signal = sigtimedwait(&stopSignals, nullptr, &wait);
        if (signal == SIGTERM || signal == SIGINT)
            break;
        if (signal < 0 && errno != EAGAIN)
            continue;  // interrupted by something else: wait again
        log.line("Mail check " + std::to_string(check) + " due (" + transport + ")");
        if (verbose)
            log.line("  next check in " + std::to_string(seconds) + " seconds");
    }

    sd_notify(0, "STOPPING=1");
    log.line("Telvara collector stopped");
    return 0;
}
