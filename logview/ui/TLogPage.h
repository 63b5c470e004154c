#pragma once

#include "logview/LogSearch.h"

#include <QWidget>
#include <optional>
#include <vector>

struct FormatLocale;
class MessageBoxes;
class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QTimer;
class SettingControls;
class TLogFindBar;
class TLogView;

// The "Log" page: the service log view, its buttons, following the log as
// it grows, and the find bar.
class TLogPage : public QWidget {
    Q_OBJECT
public:
    TLogPage(MessageBoxes& boxes, const QString& dataPath, const FormatLocale& locale, QWidget* parent = nullptr);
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
    // The lines that match, found once for the lines shown; false when stopped.
    bool findAllMatches();
    void showMatchCount();
    // Scrolls sideways to the first match in the row, if it is out of view.
    void revealMatch(qint64 row);
    void linesReset();

    MessageBoxes& m_boxes;
    const QString& m_dataPath;  // the window's shared data folder, known once start-up found it
    const FormatLocale& m_locale;
    QFileSystemWatcher* m_watcher;
    QTimer* m_poll;    // the slow poll, for file systems that report no changes
    QTimer* m_settle;  // gathers a burst of change reports into one read
    LogSearch m_search;
    std::optional<std::vector<qint64>> m_matches;  // matching lines of all lines held
};
