// Measures the log viewer on logs of 2,000 to 10,000,000 lines of 100 bytes:
// counting the lines, showing the last 2000 ("Yes"), showing every line
// ("No") and the memory that holding the lines costs, each beside wc -l and
// tail -n 2000 on the same file, timed in the same run (warm cache).
//
// usage: logview_bench [--max-lines N]   (runs offscreen; needs about 1 GB of temporary disk)
#include "logview/LogFile.h"
#include "logview/LogLinesModel.h"
#include "logview/ui/TLogView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

double milliseconds(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The best of a few runs, in milliseconds.
template <class F>
double best(int runs, F&& f)
{
    double result = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        result = std::min(result, milliseconds(timer));
    }
    return result;
}

double command(const QString& program, const QStringList& args)
{
    return best(3, [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(program, args);
        p.waitForFinished(-1);
    });
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

void generate(const QString& path, qint64 lines)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block;
    for (qint64 i = 0; i < lines; ++i) {
        char line[101];
        std::snprintf(line, sizeof line, "2026-12-12 14:%02lld:%02lld Mail check %09lld due (POP3/SMTP), next check in 86400 s ....\n",
                      (i / 60) % 60, i % 60, i);
        block.append(line, 100);
        if (block.size() >= (1 << 22)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

// From the moment the lines are asked for to the last line painted.
double show(TLogView& view, const LogFile& file, qint64 from, qint64 expectedLines, qint64* bytesPerLine)
{
    view.lines()->clear();
    const qint64 before = residentBytes();
    QElapsedTimer timer;
    timer.start();
    std::vector<qint64> starts;
    if (from == 0)
        starts.reserve(std::size_t(expectedLines + expectedLines / 64 + 16));
    qint64 end = 0;
    file.indexLines(from, starts, end);
    auto shared = std::shared_ptr<const LogFile>(&file, [](const LogFile*) {});
    view.lines()->setLines(shared, std::move(starts), end);
    view.scrollToBottom();
    view.viewport()->repaint();
    const double ms = milliseconds(timer);
    if (bytesPerLine)
        *bytesPerLine = (residentBytes() - before) / std::max<qint64>(1, view.lines()->rowCount());
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 maxLines = 10000000;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--max-lines")
            maxLines = QByteArray(argv[i + 1]).toLongLong();

    QTemporaryDir dir;
    TLogView view;
    view.resize(900, 600);
    view.show();

    std::printf("%10s | %8s %8s %6s | %8s %8s %6s | %8s %6s | %10s\n", "lines", "wc -l", "count", "ratio",
                "tail", "Yes", "ratio", "No", "/wc", "bytes/line");
    for (const qint64 lines : {qint64(2000), qint64(100000), qint64(1000000), qint64(10000000)}) {
        if (lines > maxLines)
            break;
        const QString path = dir.filePath(QStringLiteral("telvaralog-%1.txt").arg(lines));
        generate(path, lines);
        auto file = LogFile::open(path);
        file->countLines();  // warm the cache

        const double wc = command(QStringLiteral("wc"), {QStringLiteral("-l"), path});
        const double tail = command(QStringLiteral("tail"), {QStringLiteral("-n"), QStringLiteral("2000"), path});
        LogFile::Count count;
        const double counting = best(3, [&] { count = *file->countLines(); });
        const double yes = best(3, [&] {
            show(view, *file, *file->startOfLastLines(count.end, LogFile::TailLines), LogFile::TailLines, nullptr);
        });
        qint64 bytesPerLine = 0;
        const double no = show(view, *file, 0, count.lines, &bytesPerLine);
        view.lines()->clear();

        std::printf("%10lld | %6.1fms %6.1fms %5.2fx | %6.1fms %6.1fms %5.2fx | %6.0fms %5.2fx | %10lld\n",
                    lines, wc, counting, counting / wc, tail, yes, yes / tail, no, no / wc, bytesPerLine);
        std::fflush(stdout);
        file.reset();
        QFile::remove(path);
    }
    return 0;
}
