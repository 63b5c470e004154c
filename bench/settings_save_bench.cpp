// Measures one save of the settings file as the window makes it: read the
// file, apply the 78 key writes in their order, replace the file once. Run it
// under `strace -c -f` to count the system calls of a save.
//
// usage: settings_save_bench [--saves N] [--folder DIR]   (DIR: a folder on the disk to measure)
#include "settings/ProfileFile.h"
#include "settings/SettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int saves = 200;
    QString folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (QLatin1String(argv[i]) == QLatin1String("--saves"))
            saves = std::max(1, QString::fromLocal8Bit(argv[i + 1]).toInt());
        else if (QLatin1String(argv[i]) == QLatin1String("--folder"))
            folder = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir temporary(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/save-bench-XXXXXX")
                                             : folder + QStringLiteral("/save-bench-XXXXXX"));
    const QString path = temporary.filePath(QStringLiteral("Telvara.ini"));

    std::vector<double> times;
    for (int i = 0; i < saves; ++i) {
        QElapsedTimer timer;
        timer.start();
        ProfileDocument document;
        if (loadProfile(path, document) == ProfileLoad::Unreadable)
            return 1;
        for (const int number : Settings::writeOrder()) {
            const Settings::KeyRow& row = Settings::row(number);
            // Every value changes from one save to the next, as a whole new configuration would.
            document.write(QLatin1String(row.section), QLatin1String(row.key),
                           QString::fromUtf8(row.defaultValue) + QString::number(i % 2));
        }
        if (saveProfile(path, document) != ProfileSave::Saved)
            return 1;
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("settings saves: %d, one replace each\n", saves);
    std::printf("time per save: median %.2f ms, best %.2f ms, worst %.2f ms\n", times[times.size() / 2], times.front(),
                times.back());
    return 0;
}
