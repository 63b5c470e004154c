#include "logview/ui/TLogPage.h"

#include "formats/DateTimeFormat.h"
#include "logview/LogFile.h"
#include "logview/LogLinesModel.h"
#include "logview/ui/TLogView.h"
#include "platform/MessageBoxes.h"
#include "platform/SafeFile.h"
#include "service/ServiceContract.h"
#include "widgets/HandlerGuard.h"
#include "widgets/Widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <stdexcept>
#include <unistd.h>

namespace {

const QString kReadFailed = QStringLiteral("Error Writing Log File!");
const QString kCannotClear = QStringLiteral("Unable to write to the log file");

bool createNewLog(const QString& path)
{
    const int fd = SafeFile::openForWriting(path, true);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    return file.size() == 0 && file.write("New log created\n") == 16 && file.flush();
}

} // namespace

TLogPage::TLogPage(MessageBoxes& boxes, const QString& dataPath, const FormatLocale& locale, QWidget* parent)
    : QWidget(parent), m_boxes(boxes), m_dataPath(dataPath), m_locale(locale)
{
    setObjectName(QStringLiteral("TSLog"));

    MemoMessage = new TLogView(this);
    MemoMessage->setObjectName(QStringLiteral("MemoMessage"));
    MemoMessage->setAccessibleName(QStringLiteral("Service log"));

    btnRefreshLog = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Refresh"), this);
    btnRefreshLog->setObjectName(QStringLiteral("btnRefreshLog"));
    cbVerbose = new QCheckBox(QStringLiteral("Verbose Log (Note: this will generate a large log file). "), this);
    cbVerbose->setObjectName(QStringLiteral("cbVerbose"));
    btnClearLog = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Clear Log"), this);
    btnClearLog->setObjectName(QStringLiteral("btnClearLog"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btnRefreshLog);
    bottom->addSpacing(12);
    bottom->addWidget(cbVerbose);
    bottom->addStretch(1);
    bottom->addWidget(btnClearLog);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MemoMessage, 1);
    layout->addLayout(bottom);

    connectGuarded(cbVerbose, &QCheckBox::toggled, this, m_boxes, [this] { emit configChanged(); });
    connectGuarded(btnRefreshLog, &QPushButton::clicked, this, m_boxes, [this] { btnRefreshLogClick(); });
    connectGuarded(btnClearLog, &QPushButton::clicked, this, m_boxes, [this] { btnClearLogClick(); });
}

QString TLogPage::logPath() const
{
    return m_dataPath + QLatin1String(ServiceContract::LogFileName);
}

void TLogPage::btnRefreshLogClick()
{
    LoadLogFile(MemoMessage);
}

void TLogPage::btnClearLogClick()
{
    ClearLogFile();
}

template <class Work>
auto TLogPage::withProgress(const QString& label, Work work)
{
    const BusyCursor busy;
    // Shown only when the work takes longer than a moment; the window paints meanwhile.
    QProgressDialog progress(label, QStringLiteral("Stop"), 0, 1000, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    return work([&progress](qint64 done, qint64 total) {
        progress.setValue(int(total > 0 ? std::min<qint64>(done * 1000 / total, 999) : 0));
        return !progress.wasCanceled();
    });
}

void TLogPage::LoadLogFile(TLogView* viewer)
{
    // Emptied first; the lines then arrive in one model reset, the batch update.
    LogLinesModel* model = viewer->lines();
    model->clear();
    auto finish = [&](bool failed) {
        viewer->scrollToBottom();
        if (failed)
            m_boxes.plain(kReadFailed);
    };

    // Without the shared data folder there is no log; never one at the file system's root.
    if (m_dataPath.isEmpty())
        return finish(true);
    const QString path = logPath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink() && !createNewLog(path))
        return finish(true);

    std::shared_ptr<LogFile> file = LogFile::open(path);
    if (!file)
        return finish(true);
    bool stopped = false;
    const std::optional<LogFile::Count> count = withProgress(QStringLiteral("Counting the log file's lines..."), [&](const auto& progress) {
        return file->countLines([&](qint64 done, qint64 total) {
            stopped = !progress(done, total);
            return !stopped;
        });
    });
    if (stopped)
        return finish(false);  // the user's choice: nothing shown, nothing to report
    if (!count)
        return finish(true);

    // Counted first, so that a long log can be limited to its tail before any line is shown.
    qint64 from = 0;
    if (count->lines > LogFile::TailLines) {
        const BoxAnswer answer = m_boxes.warningQuestion(
            QStringLiteral("The log file contains %1 entries and may take considerable time to load. Do you wish to "
                           "view only the last %2 lines?").arg(count->lines).arg(LogFile::TailLines),
            BoxButtons::YesNo, BoxAnswer::Yes);
        if (answer == BoxAnswer::Yes) {
            const auto tail = file->startOfLastLines(count->end, LogFile::TailLines);
            if (!tail)
                return finish(true);
            from = *tail;
        }
    }

    std::vector<qint64> starts;
    if (from == 0)
        starts.reserve(std::size_t(count->lines + count->lines / 64 + 16));
    qint64 end = 0;
    const bool read = withProgress(QStringLiteral("Loading the log file..."), [&](const auto& progress) {
        return file->indexLines(from, starts, end, progress);
    });
    model->setLines(std::move(file), std::move(starts), end);
    finish(!read);
}

void TLogPage::ClearLogFile()
{
    const QString path = logPath();
    // Opened without following a link and only then truncated, so that a
    // link planted in the folder never empties another file.
    const int fd = m_dataPath.isEmpty() ? -1 : SafeFile::openForWriting(path, true);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) || !file.resize(0)) {
        if (fd >= 0 && !file.isOpen())
            ::close(fd);
        m_boxes.warning(kCannotClear);
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray line =
        (FormatDateTime(QString(), now.date(), now.time(), m_locale) + QStringLiteral(">Log File Cleared")).toUtf8() + '\n';
    // A failure from here on reaches the general error report; the file may then be empty.
    if (file.write(line) != line.size() || !file.flush())
        throw std::runtime_error(file.errorString().toStdString());

    // The viewer shows exactly what the file now holds.
    std::shared_ptr<LogFile> written = LogFile::open(path);
    std::vector<qint64> starts;
    qint64 end = 0;
    if (!written || !written->indexLines(0, starts, end))
        throw std::runtime_error("The cleared log file could not be read back.");
    MemoMessage->lines()->setLines(std::move(written), std::move(starts), end);
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(file.errorString().toStdString());
}
