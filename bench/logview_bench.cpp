// Measures the "Log" page on logs of 1,000,000 and 10,000,000 lines of 100
// bytes, through the page's own handlers and up to the painted view, beside
// wc -l and grep on the same file. Everything is interleaved round by round
// in one run and the best of the rounds is kept (warm cache):
//  - count: from "Refresh" to the tail question; "Yes"/"No" to painted: from
//    the answer to the view painted;
//  - search: the lines holding a word (grep -c) or a regular expression
//    (grep -cE), "only matching lines" to painted, and "Next" to a match
//    1,000 lines below painted;
//  - memory: in a fresh process, bytes held per line shown and how much of it
//    comes back when the view is emptied;
//  - long lines: "Yes" to painted with lines of 2, 8 and 64 KB.
//
// usage: logview_bench [--max-lines N] [--rounds N] [--huge]   (runs offscreen;
//        needs about 1 GB of temporary disk, --huge 2 GB more: 200M lines shown)
#include "logview/LogFile.h"
#include "logview/LogLinesModel.h"
#include "logview/ui/TLogFindBar.h"
#include "logview/ui/TLogPage.h"
#include "logview/ui/TLogView.h"
#include "platform/MessageBoxes.h"
#include "platform/UserLocale.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Answers the tail question as told, and notes when it was asked.
class AnsweringBoxes : public IMessageBoxSeam {
public:
    BoxAnswer answer = BoxAnswer::Yes;
    QElapsedTimer* clock = nullptr;
    double askedAt = 0;
    BoxAnswer show(const MessageBox&) override
    {
        if (clock)
            askedAt = double(clock->nsecsElapsed()) / 1e6;
        return answer;
    }
};

double ms(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

double timeCommand(const QString& program, const QStringList& args)
{
    // Output to a pipe, read after: GNU grep stops at the first match when it
    // sees its output go to /dev/null.
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    p.waitForFinished(-1);
    return ms(timer);
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// Lines of `width` bytes; every 1000th says "failed".
void generate(const QString& path, qint64 lines, int width = 100)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block;
    QByteArray line;
    for (qint64 i = 0; i < lines; ++i) {
        char text[128];
        std::snprintf(text, sizeof text, "2026-12-12 14:%02lld:%02lld Mail check %09lld %s (POP3/SMTP), next in 86400 s",
                      (i / 60) % 60, i % 60, i, i % 1000 == 500 ? "failed" : "done  ");
        line = text;
        line.append(std::max<qsizetype>(0, width - 1 - line.size()), '.');
        line.truncate(width - 1);
        block.append(line).append('\n');
        if (block.size() >= (1 << 22)) {
            file.write(block);
            block.clear();
        }
    }
    file.write(block);
}

// The page on a folder holding telvaralog.txt, as the window has it.
struct Page {
    explicit Page(const QString& folder) : dataPath(folder + QLatin1Char('/')), page(boxes, dataPath, locale)
    {
        page.resize(1000, 700);
        page.show();
    }
    // Waits until the view has painted since `before`; the time then.
    double painted(qint64 before, const QElapsedTimer& timer)
    {
        while (page.MemoMessage->paints() == before)
            QCoreApplication::processEvents();
        return ms(timer);
    }
    // Refresh, answered `answer`: click to question, and answer to painted.
    std::pair<double, double> refresh(BoxAnswer answer)
    {
        page.MemoMessage->lines()->clear();
        QCoreApplication::processEvents();
        seam.answer = answer;
        QElapsedTimer timer;
        seam.clock = &timer;
        const qint64 before = page.MemoMessage->paints();
        timer.start();
        page.btnRefreshLogClick();
        const double done = painted(before, timer);
        return {seam.askedAt, done - seam.askedAt};
    }
    AnsweringBoxes seam;
    MessageBoxes boxes{seam, QStringLiteral("Telvara")};
    FormatLocale locale = englishFormatLocale();
    QString dataPath;
    TLogPage page;
};

struct Best {
    double value = 1e300;
    void add(double v) { value = std::min(value, v); }
};

// In a fresh process: what showing every line holds per line, and how much of
// it comes back when the view is emptied.
int measureMemory(const QString& folder)
{
    Page page(folder);
    // Once before measuring: the window's own buffers and caches are no lines.
    page.refresh(BoxAnswer::No);
    page.page.MemoMessage->lines()->clear();
    page.page.MemoMessage->viewport()->repaint();
    malloc_trim(0);
    const qint64 before = residentBytes();
    page.refresh(BoxAnswer::No);
    const qint64 shown = page.page.MemoMessage->lines()->rowCount();
    const qint64 index = page.page.MemoMessage->lines()->heldBytes();
    const qint64 held = residentBytes() - before;
    page.page.MemoMessage->lines()->clear();
    malloc_trim(0);
    const qint64 left = residentBytes() - before;
    std::printf("%.2f %.2f %.1f\n", double(index) / double(std::max<qint64>(1, shown)),
                double(held) / double(std::max<qint64>(1, shown)),
                held > 0 ? 100.0 * double(held - left) / double(held) : 100.0);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 maxLines = 10000000;
    int rounds = 3;
    bool huge = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--memory" && i + 1 < argc)
            return measureMemory(QString::fromLocal8Bit(argv[i + 1]));
        if (arg == "--max-lines" && i + 1 < argc)
            maxLines = QByteArray(argv[++i]).toLongLong();
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, QByteArray(argv[++i]).toInt());
        else if (arg == "--huge")
            huge = true;
    }

    std::printf("%9s | %7s %7s %5s | %6s %7s %7s %5s | %7s %7s %5s | %7s %7s %5s | %7s %5s | %5s | %5s %6s %6s\n", "lines",
                "wc -l", "count", "ratio", "Yes", "No", "No+cnt", "/wc", "grep -c", "word", "ratio", "grep-cE", "regex",
                "ratio", "only", "/grep", "next", "index", "B/line", "freed");
    for (const qint64 lines : {qint64(1000000), qint64(10000000)}) {
        if (lines > maxLines)
            break;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("telvaralog.txt"));
        generate(path, lines);
        Page page(dir.path());
        TLogFindBar& bar = *page.page.FindBar;
        Best wc, count, yes, no, grepWord, word, grepRegex, regex, only, next;
        for (int round = 0; round < rounds; ++round) {
            wc.add(timeCommand(QStringLiteral("wc"), {QStringLiteral("-l"), path}));
            const auto [asked, yesPainted] = page.refresh(BoxAnswer::Yes);
            count.add(asked);
            yes.add(yesPainted);
            no.add(page.refresh(BoxAnswer::No).second);

            // Search on every line shown.
            grepWord.add(timeCommand(QStringLiteral("grep"), {QStringLiteral("-c"), QStringLiteral("failed"), path}));
            LogSearch search;
            QString error;
            std::vector<qint64> found;
            const LogLinesModel& model = *page.page.MemoMessage->lines();
            QElapsedTimer timer;
            search.setPattern({QStringLiteral("failed"), false, true}, error);
            timer.start();
            search.matchingLines(*model.file(), model.starts(), model.end(), 0, found);
            word.add(ms(timer));
            grepRegex.add(timeCommand(QStringLiteral("grep"), {QStringLiteral("-cE"), QStringLiteral("check [0-9]+ fail"), path}));
            search.setPattern({QStringLiteral("check [0-9]+ fail"), true, true}, error);
            found.clear();
            timer.start();
            search.matchingLines(*model.file(), model.starts(), model.end(), 0, found);
            regex.add(ms(timer));

            // "Only matching lines", through the page, to painted.
            page.page.ShowFindBar();
            bar.ebFind->setText(QStringLiteral("failed"));
            qint64 before = page.page.MemoMessage->paints();
            timer.start();
            bar.cbOnlyMatching->setChecked(true);
            only.add(page.painted(before, timer));
            bar.cbOnlyMatching->setChecked(false);

            // "Next" from one match to the next, 1,000 lines below, painted.
            page.page.MemoMessage->goToRow(lines / 2 + 500);
            page.page.FindNext(true);  // the first one also counts every match
            before = page.page.MemoMessage->paints();
            timer.start();
            page.page.FindNext(true);
            next.add(page.painted(before, timer));
            page.page.CloseFindBar();
        }

        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), dir.path()});
        child.waitForFinished(-1);
        const QList<QByteArray> memory = child.readAllStandardOutput().trimmed().split(' ');

        std::printf("%9lld | %5.1fms %5.1fms %4.2fx | %4.1fms %5.1fms %5.1fms %4.2fx | %5.1fms %5.1fms %4.2fx | %5.1fms "
                    "%5.1fms %4.2fx | %5.1fms %4.2fx | %3.1fms | %5s %6s %5s%%\n",
                    lines, wc.value, count.value, count.value / wc.value, yes.value, no.value, no.value + count.value,
                    no.value / wc.value, grepWord.value, word.value, word.value / grepWord.value, grepRegex.value,
                    regex.value, regex.value / grepRegex.value, only.value, only.value / grepWord.value, next.value,
                    memory.value(0).constData(), memory.value(1).constData(), memory.value(2).constData());
        std::fflush(stdout);
    }

    std::printf("\nlong lines, 2000-line tail | %6s %6s %6s\n", "2 KB", "8 KB", "64 KB");
    std::printf("%26s |", "\"Yes\" to painted");
    for (const int width : {2048, 8192, 65536}) {
        QTemporaryDir dir;
        generate(dir.filePath(QStringLiteral("telvaralog.txt")), std::max<qint64>(4000, 8 * 1024 * 1024 / width * 4), width);
        Page page(dir.path());
        Best yes;
        for (int round = 0; round < rounds; ++round)
            yes.add(page.refresh(BoxAnswer::Yes).second);
        std::printf(" %4.1fms", yes.value);
        std::fflush(stdout);
    }
    std::printf("\n");

    {
        // Follow: the log grows by 10,000 lines a second for five seconds,
        // appended by another process; what the page costs meanwhile.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("telvaralog.txt"));
        generate(path, 1000);
        Page page(dir.path());
        page.page.cbFollow->setChecked(true);
        QCoreApplication::processEvents();
        QProcess writer;
        writer.start(QStringLiteral("bash"), {QStringLiteral("-c"),
            QStringLiteral("line=$(printf '2026-12-12 14:00:00 Mail check 000000000 done   (POP3/SMTP), next in 86400 s %.0s\\n' {1..1000});"
                           "for i in $(seq 50); do printf '%s\\n' \"$line\" >> '%1'; sleep 0.1; done").arg(path)});
        rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer timer;
        timer.start();
        QEventLoop loop;  // the window's own loop: it sleeps until something happens
        QObject::connect(&writer, &QProcess::finished, &loop, [&] { QTimer::singleShot(300, &loop, &QEventLoop::quit); });
        loop.exec();
        getrusage(RUSAGE_SELF, &after);
        auto cpu = [](const rusage& r) {
            return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000 + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000;
        };
        const double seconds = double(timer.elapsed()) / 1000;
        std::printf("\nfollowing 10,000 lines a second for %.1f s: %.0f ms of CPU (%.1f%% of one core), %lld lines shown\n",
                    seconds, cpu(after) - cpu(before), (cpu(after) - cpu(before)) / seconds / 10,
                    page.page.MemoMessage->lines()->rowCount());
    }

    if (huge) {
        QTemporaryDir dir;
        const qint64 lines = 200000000;
        generate(dir.filePath(QStringLiteral("telvaralog.txt")), lines, 10);
        Page page(dir.path());
        const auto [asked, painted] = page.refresh(BoxAnswer::No);
        std::printf("\n%lld lines shown: counted in %.0f ms, \"No\" to painted %.0f ms, %lld rows, last row \"%s\"\n",
                    lines, asked, painted, page.page.MemoMessage->lines()->rowCount(),
                    qPrintable(page.page.MemoMessage->lines()->lineText(page.page.MemoMessage->lines()->rowCount() - 1)));
    }
    return 0;
}
