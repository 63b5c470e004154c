// Reading a settings file and looking up every key of the key table, as the
// window's load and the collector do, on files at the size limit shaped to be
// as costly as possible. Each file is read in a child process of its own,
// which reports its time and how far its peak memory grew, in multiples of
// the file's size.
#include "settings/ProfileFile.h"
#include "settings/SettingsKeys.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long peakKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Lines repeated up to the size limit.
QByteArray filled(const QByteArray& head, const std::function<QByteArray(int)>& line)
{
    QByteArray content = head;
    for (int i = 0;; ++i) {
        const QByteArray next = line(i);
        if (content.size() + next.size() > MaxProfileSize)
            return content;
        content += next;
    }
}

// Every key of the table, as a save writes it.
QByteArray wholeFile()
{
    ProfileDocument document;
    for (const Settings::KeyRow& row : Settings::keyTable())
        document.write(QLatin1String(row.section), QLatin1String(row.readAs), QLatin1String(row.defaultValue));
    return document.toBytes();
}

struct Figures {
    double ms;
    long grownKiB;
    int found;
};

Figures readAndLookUp(const QString& path)
{
    const long before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    ProfileDocument document;
    int found = 0;
    if (loadProfile(path, document) == ProfileLoad::Loaded)
        for (const Settings::KeyRow& row : Settings::keyTable())
            found += document.value(QLatin1String(row.section), QLatin1String(row.readAs)).has_value();
    return {double(timer.nsecsElapsed()) / 1e6, peakKiB() - before, found};
}

} // namespace

int main()
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray content;
    } files[] = {
        {"empty lines", filled("[EMAIL]\n", [](int) { return QByteArrayLiteral("\n"); })},
        {"one section, distinct keys", filled("[POP3]\n", [](int i) { return "k" + QByteArray::number(i) + "=v\n"; })},
        {"one section, one short key", filled("[POP3]\n", [](int) { return QByteArrayLiteral("a=\n"); })},
        {"distinct sections", filled("", [](int i) { return "[s" + QByteArray::number(i) + "]\n"; })},
        {"one long value", "[POP3]\nServer=" + QByteArray(MaxProfileSize - 16, 'x') + "\n"},
        {"Windows-1252 names", filled("[POP3]\n", [](int) { return QByteArrayLiteral("\xFC=\n"); })},
        {"a whole settings file", wholeFile()},
    };
    const QString warmUp = dir.filePath(QStringLiteral("small.ini"));
    QFile small(warmUp);
    if (!small.open(QIODevice::WriteOnly) || small.write(wholeFile()) <= 0)
        return 1;
    small.close();
    std::printf("%-30s %10s %10s %12s %6s\n", "file", "size", "ms", "memory/size", "keys");
    for (const auto& file : files) {
        const QString path = dir.filePath(QStringLiteral("Telvara.ini"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file.content) != file.content.size())
            return 1;
        out.close();
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return 1;
        const pid_t child = fork();
        if (child == 0) {
            readAndLookUp(warmUp);  // the code's own pages, once, outside the figures
            const Figures figures = readAndLookUp(path);
            if (write(pipeFds[1], &figures, sizeof figures) != sizeof figures)
                _exit(1);
            _exit(0);
        }
        Figures figures {};
        const bool read = ::read(pipeFds[0], &figures, sizeof figures) == sizeof figures;
        waitpid(child, nullptr, 0);
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (!read)
            return 1;
        std::printf("%-30s %10lld %10.1f %12.2f %6d\n", file.name, static_cast<long long>(file.content.size()), figures.ms,
                    double(figures.grownKiB) * 1024.0 / double(file.content.size()), figures.found);
    }
    return 0;
}
