#pragma once

#include <QWidget>

struct FormatLocale;
class MessageBoxes;
class QCheckBox;
class QPushButton;
class TLogView;

// The "Log" page: the service log view and its buttons.
class TLogPage : public QWidget {
    Q_OBJECT
public:
    TLogPage(MessageBoxes& boxes, const QString& dataPath, const FormatLocale& locale, QWidget* parent = nullptr);

    TLogView* MemoMessage;
    QPushButton* btnRefreshLog;
    QCheckBox* cbVerbose;
    QPushButton* btnClearLog;

    void btnRefreshLogClick();
    void btnClearLogClick();
    void LoadLogFile(TLogView* viewer);
    void ClearLogFile();

    QString logPath() const;

signals:
    void configChanged();

private:
    // Runs long work with the busy cursor and, when it lasts, progress and Stop.
    // work(progress) gets a progress(done, total) that returns false once stopped.
    template <class Work>
    auto withProgress(const QString& label, Work work);

    MessageBoxes& m_boxes;
    const QString& m_dataPath;  // the window's shared data folder, known once start-up found it
    const FormatLocale& m_locale;
};
