/*
 * Shows the service log in a TLogView backed by LogLinesModel and loads, clears and follows it
 * through LogDocument, with the find bar driving a LogSearch. Following has the file watcher and a
 * poll timer each restart a short single-shot settle timer, so a burst of change signals gives one
 * FollowLog, which either replaces the lines or appends the new ones. m_search holds the current
 * pattern, and m_matches caches every matching line number in ascending order; it is dropped when
 * the pattern or the lines are reset and extended when lines are appended, and the filter, the
 * count label and next and previous all read it. Long work goes through withProgress and
 * progressIn, whose window-modal dialog the user can stop.
 */
#include "logview/ui/TLogPage.h"

#include "formats/DateTimeFormat.h"
#include "logview/LogFile.h"
#include "machine/MachineFiles.h"
#include "logview/LogLinesModel.h"
#include "logview/ui/TLogFindBar.h"
#include "logview/ui/TLogView.h"
#include "platform/MessageBoxes.h"
#include "widgets/BusyCursor.h"
#include "widgets/HandlerGuard.h"
#include "widgets/SettingControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

const QString kReadFailed = QStringLiteral("Error Writing Log File!");
const QString kCannotClear = QStringLiteral("Unable to write to the log file");
// Shown in the count label when a find returns nothing and the user did not stop it.
const QString kNotSearched = QStringLiteral("The log could not be searched; refresh it and find again.");

} // namespace

TLogPage::TLogPage(MessageBoxes& boxes, IMachineFiles& files, const FormatLocale& locale, QWidget* parent)
    : QWidget(parent), m_boxes(boxes), m_files(files), m_document(files), m_locale(locale)
{
    setObjectName(QStringLiteral("TSLog"));

    MemoMessage = new TLogView(this);
    MemoMessage->setObjectName(QStringLiteral("MemoMessage"));
    MemoMessage->setAccessibleName(QStringLiteral("Service log"));

    btnRefreshLog = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("&Refresh"), this);
    btnRefreshLog->setObjectName(QStringLiteral("btnRefreshLog"));
    cbVerbose = new QCheckBox(QStringLiteral("&Verbose Log (Note: this will generate a large log file). "), this);
    cbVerbose->setObjectName(QStringLiteral("cbVerbose"));
    btnClearLog = new QPushButton(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("&Clear Log"), this);
    btnClearLog->setObjectName(QStringLiteral("btnClearLog"));
    cbFollow = new QCheckBox(QStringLiteral("Follo&w"), this);
    cbFollow->setObjectName(QStringLiteral("cbFollow"));
    cbFollow->setToolTip(QStringLiteral("Show the lines the service appends as they come"));
    FindBar = new TLogFindBar(this);
    FindBar->hide();
    lbLogNote = new QLabel(this);
    lbLogNote->setObjectName(QStringLiteral("lbLogNote"));
    lbLogNote->setTextFormat(Qt::PlainText);
    lbLogNote->setWordWrap(true);
    lbLogNote->hide();

    m_watcher = new QFileSystemWatcher(this);
    // The poll catches changes the watcher misses; see cbFollowClick for its interval.
    m_poll = new QTimer(this);
    m_poll->setInterval(1000);
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    // Restarted by every change, so FollowLog runs only once changes have been quiet for 20 ms.
    m_settle->setInterval(20);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnRefreshLog);
    buttons->addSpacing(12);
    buttons->addWidget(cbFollow);
    buttons->addStretch(1);
    buttons->addWidget(btnClearLog);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbLogNote);
    layout->addWidget(MemoMessage, 1);
    layout->addWidget(FindBar);
    layout->addLayout(buttons);
    layout->addWidget(cbVerbose);

    // Tab goes as the eye reads the page: the log, the find bar, the buttons
    // left to right, the verbose switch under them.
    QWidget* order[] = {MemoMessage,         FindBar->ebFind,      FindBar->btnPrevious,   FindBar->btnNext,
                        FindBar->btnClose,   FindBar->cbRegularExpression, FindBar->cbMatchCase,
                        FindBar->cbOnlyMatching, btnRefreshLog,    cbFollow,               btnClearLog,
                        cbVerbose};
    // Each call puts a widget right after the one before it, chaining the whole list.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connectGuarded(cbVerbose, &QCheckBox::toggled, this, m_boxes, [this] { emit configChanged(); });
    connectGuarded(btnRefreshLog, &QPushButton::clicked, this, m_boxes, [this] { btnRefreshLogClick(); });
    connectGuarded(btnClearLog, &QPushButton::clicked, this, m_boxes, [this] { btnClearLogClick(); });
    connectGuarded(cbFollow, &QCheckBox::toggled, this, m_boxes, [this] { cbFollowClick(); });
    // The three change sources only restart the settle timer; the file is read only from its
    // timeout.
    auto changed = [this] { m_settle->start(); };
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(m_poll, &QTimer::timeout, this, changed);
    connectGuarded(m_settle, &QTimer::timeout, this, m_boxes, [this] { FollowLog(); });

    connectGuarded(MemoMessage, &TLogView::copyRequested, this, m_boxes, [this] { CopySelection(); });
    // Every model reset drops the cached matches, whose line numbers belonged to the old lines.
    connect(MemoMessage->lines(), &LogLinesModel::rowsReset, this, &TLogPage::linesReset);
    // WidgetWithChildrenShortcut makes the keys work while focus is anywhere on this page and
    // nowhere else.
    auto* find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connectGuarded(find, &QShortcut::activated, this, m_boxes, [this] { ShowFindBar(); });
    auto* next = new QShortcut(QKeySequence::FindNext, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connectGuarded(next, &QShortcut::activated, this, m_boxes, [this] { FindNext(true); });
    auto* previous = new QShortcut(QKeySequence::FindPrevious, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connectGuarded(previous, &QShortcut::activated, this, m_boxes, [this] { FindNext(false); });
    connectGuarded(FindBar, &TLogFindBar::patternChanged, this, m_boxes, [this] { FindPatternChange(); });
    connectGuarded(FindBar, &TLogFindBar::findNext, this, m_boxes, [this] { FindNext(true); });
    connectGuarded(FindBar, &TLogFindBar::findPrevious, this, m_boxes, [this] { FindNext(false); });
    connectGuarded(FindBar, &TLogFindBar::closeRequested, this, m_boxes, [this] { CloseFindBar(); });
    connectGuarded(FindBar->cbOnlyMatching, &QCheckBox::toggled, this, m_boxes, [this] { cbOnlyMatchingClick(); });
}

TLogPage::~TLogPage() = default;

void TLogPage::ShowUnreadable(const QString& why)
{
    lbLogNote->setText(why);
    lbLogNote->show();
    // The verbose switch and the find bar stay usable.
    for (QWidget* control : std::initializer_list<QWidget*>{btnRefreshLog, btnClearLog, cbFollow})
        control->setEnabled(false);
}

QString TLogPage::logPath() const
{
    return m_files.logPath();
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
    // The busy cursor is declared first, so it outlives the dialog and lasts the whole work; the
    // result of work is returned as it is.
    const BusyCursor busy;
    std::unique_ptr<QProgressDialog> progress = progressDialog(label);
    return work(progressIn(progress, label));
}

void TLogPage::LoadLogFile(TLogView* viewer)
{
    // Emptied first; the lines then arrive in one model reset, the batch update.
    LogLinesModel* model = viewer->lines();
    // Emptied before loading, so a load that yields no lines leaves an empty view.
    model->clear();
    LogDocument::LoadCallbacks callbacks;
    std::unique_ptr<QProgressDialog> progress;
    // Both steps share one dialog pointer; when the label changes, progressIn replaces the dialog
    // for the new step.
    callbacks.counting = progressIn(progress, QStringLiteral("Counting the log file's lines..."));
    callbacks.loading = progressIn(progress, QStringLiteral("Loading the log file..."));
    // The hourglass while the log is counted and indexed, not over the question.
    std::optional<BusyCursor> busy(std::in_place);
    // The dialog and the cursor go before the question, so neither covers it, and the cursor comes
    // back once it is answered.
    callbacks.onlyTail = [&](qint64 lines) {
        progress.reset();
        busy.reset();
        const BoxAnswer answer = m_boxes.warningQuestion(
            QStringLiteral("The log file contains %1 entries and may take considerable time to load. Do you wish to "
                           "view only the last %2 lines?").arg(lines).arg(LogFile::TailLines),
            BoxButtons::YesNo, BoxAnswer::Yes);
        busy.emplace();
        return answer != BoxAnswer::No;  // closing the question keeps to its default, the tail
    };
    LogDocument::Load loaded = m_document.load(callbacks);
    // The dialog closes before any error box is shown.
    progress.reset();
    busy.reset();
    if (loaded.lines)
        model->setLines(std::move(loaded.lines->file), std::move(loaded.lines->starts), loaded.lines->end);
    viewer->scrollToBottom();
    // The system's reason and the file go on a second line where there is one.
    if (loaded.failed)
        m_boxes.plain(withReason(kReadFailed, loaded.reason));
}

std::unique_ptr<QProgressDialog> TLogPage::progressDialog(const QString& label)
{
    // Shown only when the work takes longer than a moment; the window paints meanwhile.
    auto progress = std::make_unique<QProgressDialog>(label, QStringLiteral("Stop"), 0, 1000, this);
    // WindowModal blocks only this window while the work runs.
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(400);
    return progress;
}

LogDocument::Progress TLogPage::progressIn(std::unique_ptr<QProgressDialog>& progress, const QString& label)
{
    // Each step gets its dialog when it first reports; it shows once the step lasts.
    return [this, &progress, label](qint64 done, qint64 total) {
        // A dialog left by another step is replaced, so each step starts its own bar and its own
        // delay.
        if (!progress || progress->labelText() != label)
            progress = progressDialog(label);
        // Capped at 999 so the bar never reaches its maximum, where QProgressDialog resets and
        // closes itself. For example, 3 000 000 of 4 000 000 bytes gives 750; a total of 0 gives
        // 0.
        progress->setValue(int(total > 0 ? std::min<qint64>(done * 1000 / total, 999) : 0));
        return !progress->wasCanceled();
    };
}

void TLogPage::ClearLogFile()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The line that says the log was cleared, dated in the user's format, is written in UTF-8 and
    // ends in LF.
    const QByteArray line =
        (FormatDateTime(QString(), now.date(), now.time(), m_locale) + QStringLiteral(">Log File Cleared")).toUtf8() + '\n';
    LogDocument::Clear cleared = m_document.clear(line);
    // A failed clear leaves the shown lines as they were.
    if (!cleared.lines) {
        m_boxes.warning(withReason(kCannotClear, cleared.reason));
        return;
    }
    MemoMessage->lines()->setLines(std::move(cleared.lines->file), std::move(cleared.lines->starts), cleared.lines->end);
}

void TLogPage::cbFollowClick()
{
    // Unchecking stops both timers and unwatches every path.
    if (!cbFollow->isChecked()) {
        m_poll->stop();
        m_settle->stop();
        if (!m_watcher->files().isEmpty())
            m_watcher->removePaths(m_watcher->files());
        if (!m_watcher->directories().isEmpty())
            m_watcher->removePaths(m_watcher->directories());
        return;
    }
    // Without a folder there is nothing to watch, and the box stays checked.
    if (m_files.folder().isEmpty())
        return;
    // The file for its changes, the folder for a log that is replaced or removed.
    watch(m_files.folder());
    if (QFileInfo::exists(logPath()))
        watch(logPath());
    // Another machine's log tells nothing here: it is asked more often.
    m_poll->setInterval(watchesHere() ? 1000 : 500);
    m_poll->start();
    // Nothing loaded yet: a full load; otherwise only what changed is read.
    if (!MemoMessage->lines()->file())
        LoadLogFile(MemoMessage);
    else
        FollowLog();
}

bool TLogPage::watchesHere() const
{
    // An empty machine name stands for this machine.
    return m_files.machineName().isEmpty();
}

void TLogPage::watch(const QString& path)
{
    // A path of another machine names nothing here (or something else).
    if (watchesHere())
        m_watcher->addPath(path);
}

void TLogPage::FollowLog()
{
    if (!cbFollow->isChecked() || m_files.folder().isEmpty())
        return;
    const QString path = logPath();
    if (m_watcher->files().isEmpty() && QFileInfo::exists(path))
        watch(path);  // a log created or replaced since
    LogLinesModel* model = MemoMessage->lines();
    // What the view shows: the file, where its lines end, whether the last line was complete, and
    // where that last line starts, if there is one.
    LogDocument::Shown shown{model->sharedFile(), model->end(), model->lastLineComplete(), std::nullopt};
    if (!model->starts().empty())
        shown.lastStart = model->starts().back();

    std::unique_ptr<QProgressDialog> progress;
    // A log read again from the start shows the hourglass; a look for new lines does not.
    std::optional<BusyCursor> busy;
    const LogDocument::Progress reading = progressIn(progress, QStringLiteral("Loading the log file..."));
    // The cursor appears only once follow reports progress, which it does when it reads the log
    // again.
    LogDocument::Change change = m_document.follow(shown, [&](qint64 done, qint64 total) {
        if (!busy)
            busy.emplace();
        return reading(done, total);
    });
    progress.reset();
    busy.reset();
    switch (change.kind) {
    case LogDocument::Change::Kind::None:
        return;
    // Setting the lines resets the model, and linesReset then drops the cached matches.
    case LogDocument::Change::Kind::Reloaded:
        // The new file is watched from now on.
        if (!m_watcher->files().isEmpty())
            m_watcher->removePaths(m_watcher->files());
        watch(path);
        model->setLines(std::move(change.lines.file), std::move(change.lines.starts), change.lines.end);
        MemoMessage->scrollToBottom();
        if (change.failed)
            m_boxes.plain(kReadFailed);
        return;
    case LogDocument::Change::Kind::Appended:
        break;
    }
    // The new bytes start where the last shown line starts: that line was incomplete and comes
    // back whole among the new lines.
    const bool wasOpen = shown.lastStart && *shown.lastStart == change.from;
    if (m_matches) {
        while (!m_matches->empty() && m_matches->back() >= qint64(model->starts().size()) - (wasOpen ? 1 : 0))
            m_matches->pop_back();
    }
    // The callback searches the model's lines from the line the model passes, with the search's
    // current pattern.
    model->appendLines(change.from, change.lines.starts, change.lines.end, [this, model](qint64 firstLine) {
        std::vector<qint64> found;
        m_search.matchingLines(*model->file(), model->starts(), model->end(), firstLine, found);
        return found;
    });
    if (m_matches) {
        // Only the lines this change delivered are searched, and matchingLines appends, so
        // m_matches stays in ascending order.
        const qint64 firstLine = qint64(model->starts().size() - change.lines.starts.size());
        m_search.matchingLines(*model->file(), model->starts(), model->end(), firstLine, *m_matches);
        showMatchCount();
    }
}

void TLogPage::linesReset()
{
    m_matches.reset();
    if (FindBar->cbOnlyMatching->isChecked())
        FindBar->cbOnlyMatching->setChecked(false);  // a new log: every line again
    showMatchCount();
}

void TLogPage::ShowFindBar()
{
    FindBar->show();
    FindBar->ebFind->setFocus(Qt::ShortcutFocusReason);
    FindBar->ebFind->selectAll();
    // The view keeps a pointer to m_search, so highlighting follows every later pattern change.
    MemoMessage->setHighlight(m_search.isEmpty() ? nullptr : &m_search);
}

void TLogPage::CloseFindBar()
{
    // Unchecked first, so its toggled handler removes the filter before the bar is hidden.
    FindBar->cbOnlyMatching->setChecked(false);
    FindBar->hide();
    MemoMessage->setHighlight(nullptr);
    MemoMessage->setFocus(Qt::OtherFocusReason);
}

void TLogPage::FindPatternChange()
{
    QString error;
    const LogSearch::Pattern pattern{FindBar->ebFind->text(), FindBar->cbRegularExpression->isChecked(),
                                     FindBar->cbMatchCase->isChecked()};
    // Cached matches belong to the old pattern, whether or not the new one compiles.
    m_matches.reset();
    if (!m_search.setPattern(pattern, error)) {
        // After a failed compile the search is empty and finds nothing, so nothing is highlighted.
        MemoMessage->setHighlight(nullptr);
        FindBar->lbMatches->setText(QStringLiteral("Not a regular expression: ") + error);
        return;
    }
    MemoMessage->setHighlight(m_search.isEmpty() ? nullptr : &m_search);
    if (FindBar->cbOnlyMatching->isChecked())
        cbOnlyMatchingClick();  // the filter follows the pattern
    showMatchCount();
}

bool TLogPage::findAllMatches()
{
    // The cache is reused until the pattern or the lines change.
    if (m_matches)
        return true;
    const LogLinesModel* model = MemoMessage->lines();
    if (!model->file() || m_search.isEmpty())
        return false;
    std::vector<qint64> found;
    const bool done = withProgress(QStringLiteral("Finding the matching lines..."), [&](const auto& progress) {
        return m_search.matchingLines(*model->file(), model->starts(), model->end(), 0, found, progress);
    });
    // A stopped search leaves m_matches unset, so the next call searches again from the start.
    if (!done)
        return false;
    m_matches = std::move(found);
    return true;
}

void TLogPage::showMatchCount()
{
    if (!m_matches || m_search.isEmpty()) {
        FindBar->lbMatches->clear();
        return;
    }
    // The current row's line; lower_bound works because the matches are sorted.
    const qint64 line = MemoMessage->lines()->lineOfRow(MemoMessage->currentRow());
    const auto at = std::lower_bound(m_matches->begin(), m_matches->end(), line);
    const qint64 total = qint64(m_matches->size());
    if (total == 0)
        FindBar->lbMatches->setText(QStringLiteral("No matches"));
    else if (at != m_matches->end() && *at == line)
        FindBar->lbMatches->setText(QStringLiteral("%1 of %2 matches").arg(at - m_matches->begin() + 1).arg(total));
    else
        FindBar->lbMatches->setText(QStringLiteral("%1 matches").arg(total));
}

void TLogPage::FindNext(bool forward)
{
    // F3 with the bar hidden opens it; with no pattern yet, that is all it does.
    if (FindBar->isHidden()) {
        ShowFindBar();
        if (m_search.isEmpty())
            return;
    }
    LogLinesModel* model = MemoMessage->lines();
    if (m_search.isEmpty() || !model->file() || model->rowCount() == 0)
        return;
    const qint64 current = MemoMessage->currentRow();
    if (model->isFiltered()) {
        // Every row shown matches: the next row is the next match.
        const qint64 rows = model->rowCount();
        // For example, with 5 rows, row 4 goes forward to 0 and row 0 goes back to 4; with no
        // current row, forward starts at the first row and backward at the last.
        const qint64 row = current < 0 ? (forward ? 0 : rows - 1) : (current + (forward ? 1 : rows - 1)) % rows;
        MemoMessage->goToRow(row);
        revealMatch(row);
        showMatchCount();
        return;
    }
    // The match is shown as soon as the scan finds it; counting them all comes after.
    const qint64 from = current < 0 ? (forward ? MemoMessage->topRow() - 1 : MemoMessage->topRow()) : current;
    bool stopped = false;
    const std::optional<qint64> line = withProgress(QStringLiteral("Finding..."), [&](const auto& progress) {
        return m_search.findLine(*model->file(), model->starts(), model->end(), from, forward,
                                 [&](qint64 done, qint64 total) { return !(stopped = !progress(done, total)); });
    });
    if (!line) {  // stopped says nothing; a log that could not be read says so
        FindBar->lbMatches->setText(stopped ? QString() : kNotSearched);
        return;
    }
    if (*line < 0) {
        FindBar->lbMatches->setText(QStringLiteral("No matches"));
        return;
    }
    MemoMessage->goToRow(model->rowOfLine(*line));
    revealMatch(MemoMessage->currentRow());
    // Painted now, so the match shows before findAllMatches may block with its own dialog.
    MemoMessage->viewport()->repaint();
    // If the count is stopped, m_matches stays unset and the label stays empty.
    findAllMatches();
    showMatchCount();
}

void TLogPage::revealMatch(qint64 row)
{
    // The line's first match within its first 8 MiB: a line longer than that
    // is rare enough to be scrolled by hand.
    LogLinesModel* model = MemoMessage->lines();
    // At most as many bytes as the longest line holds, and between 1 byte and 8 MiB.
    const QByteArray line = model->rowBytes(row, 0, std::clamp<qint64>(model->longestLine(), 1, qint64(8) << 20));
    if (const auto match = m_search.firstMatchInLine(line))
        MemoMessage->revealColumns(row, match->first, match->second);
}

void TLogPage::cbOnlyMatchingClick()
{
    LogLinesModel* model = MemoMessage->lines();
    // Taken before the filter changes, because rows are numbered again when it does.
    const qint64 line = model->lineOfRow(MemoMessage->currentRow());
    if (!FindBar->cbOnlyMatching->isChecked()) {
        if (model->isFiltered())
            model->setFilter(std::nullopt);
    } else if (!m_search.isEmpty() && findAllMatches()) {
        model->setFilter(*m_matches);
    } else {
        if (model->isFiltered())
            model->setFilter(std::nullopt);
        if (!m_search.isEmpty() && model->file())
            FindBar->cbOnlyMatching->setChecked(false);  // stopped: every line stays
        return;
    }
    // The line that was current stays current, or the nearest one shown after it.
    if (line >= 0)
        MemoMessage->goToRow(model->rowOfLine(line));
    showMatchCount();
}

void TLogPage::CopySelection()
{
    const std::optional<QString> text = withProgress(QStringLiteral("Copying the selected lines..."), [&](const auto& progress) {
        return MemoMessage->selectedText(progress);
    });
    // A stopped copy gives nothing, and an empty selection leaves the clipboard as it was.
    if (text && !text->isEmpty())
        QApplication::clipboard()->setText(*text);
}

void TLogPage::bindSettings(SettingControls& controls)
{
    // The switch is bound to the setting of the same name as its object name.
    controls.check(QStringLiteral("cbVerbose"), cbVerbose);
}
