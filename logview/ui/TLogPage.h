#pragma once

#include "logview/LogDocument.h"
#include "logview/LogSearch.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

struct FormatLocale;
class MessageBoxes;
class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QPushButton;
class IMachineFiles;
class QProgressDialog;
class QTimer;
class SettingControls;
class TLogFindBar;
class TLogView;

// The "Log" page: the service log view, its buttons, following the log as
// it grows, and the find bar.
class TLogPage : public QWidget {
    Q_OBJECT
public:
    TLogPage(MessageBoxes& boxes, IMachineFiles& files, const FormatLocale& locale, QWidget* parent = nullptr);
    ~TLogPage() override;

    TLogView* MemoMessage;
    QPushButton* btnRefreshLog;
    QCheckBox* cbVerbose;
    QCheckBox* cbFollow;
    QPushButton* btnClearLog;
    TLogFindBar* FindBar;
    QLabel* lbLogNote;  // why the log cannot be read, when it cannot

    // The log cannot be read by this account: the page says why, and offers
    // nothing that would only fail.
    void ShowUnreadable(const QString& why);
    void bindSettings(SettingControls& controls);

    void btnRefreshLogClick();
    void btnClearLogClick();
    void LoadLogFile(TLogView* viewer);
    void ClearLogFile();

    // Follow: lines that the collector appends appear as they come; a log that
    // shrinks or is replaced is read again from the start.
    void cbFollowClick();
    void FollowLog();

    // The find bar.
    void ShowFindBar();
    void CloseFindBar();
    void FindPatternChange();
    void FindNext(bool forward);
    void cbOnlyMatchingClick();
    // Copies the selected lines, whole, to the clipboard.
    void CopySelection();

    QString logPath() const;

signals:
    void configChanged();

private:
    // Runs long work with the busy cursor and, when it lasts, progress and Stop.
    // work(progress) gets a progress(done, total) that returns false once stopped.
    template <class Work>
    auto withProgress(const QString& label, Work work);
    // A progress dialog with Stop that shows itself once the work lasts.
    std::unique_ptr<QProgressDialog> progressDialog(const QString& label);
    // A progress callback that shows `label` in `progress` and reports Stop.
    LogDocument::Progress progressIn(std::unique_ptr<QProgressDialog>& progress, const QString& label);
    // The lines that match, found once for the lines shown; false when stopped.
    bool findAllMatches();
    void showMatchCount();
    // Scrolls sideways to the first match in the row, if it is out of view.
    void revealMatch(qint64 row);
    void linesReset();
    // Whether the log is on this machine, where the file system reports its changes.
    bool watchesHere() const;
    void watch(const QString& path);

    MessageBoxes& m_boxes;
    IMachineFiles& m_files;
    LogDocument m_document;  // the log's file work
    const FormatLocale& m_locale;
    QFileSystemWatcher* m_watcher;
    QTimer* m_poll;    // the slow poll, for file systems that report no changes
    QTimer* m_settle;  // gathers a burst of change reports into one read
    LogSearch m_search;
    std::optional<std::vector<qint64>> m_matches;  // matching lines of all lines held
};
