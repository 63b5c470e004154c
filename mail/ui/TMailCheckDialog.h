#pragma once

#include "mail/MailCheck.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QListWidget;
class QPushButton;

// "Test" on a server tab: checks the settings as typed against the server on
// a thread of its own and lists each step as it happens. Cancel (or closing)
// ends the check; the window stays usable meanwhile. Shown with show(): it
// deletes itself once closed and its check has ended.
class TMailCheckDialog : public QDialog {
    Q_OBJECT
public:
    TMailCheckDialog(const mailcheck::Account& account, const QList<QPixmap>& tickImages, QWidget* parent = nullptr);
    ~TMailCheckDialog() override;

    QLabel* lbChecking;
    QListWidget* lbSteps;
    QLabel* lbResult;
    QPushButton* btnCancel;

protected:
    void done(int result) override;

private:
    void addStep(const mailcheck::Step& step);
    void finish(const mailcheck::Result& result);

    const QList<QPixmap>& m_tickImages;
    std::atomic<bool> m_cancel = false;
    bool m_done = false;
    std::thread m_thread;
};
