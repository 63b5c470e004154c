/*
 * Shows a non-blocking check of one mail account. The constructor builds the labels, the step list
 * and a Cancel button, then starts a std::thread running mailcheck::check. That thread posts each
 * step to addStep and the result to finish through queued calls, so only the GUI thread touches
 * widgets, and it polls m_cancel, which done and the destructor set. Deletion waits for both
 * closing and the end of the check: done deletes at once when m_done is set, and otherwise finish
 * deletes the hidden dialog.
 */
#include "mail/ui/TMailCheckDialog.h"

#include "widgets/TickImages.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TMailCheckDialog::TMailCheckDialog(const mailcheck::Account& account, const QList<QPixmap>& tickImages,
                                   QWidget* parent)
    : QDialog(parent), m_tickImages(tickImages)
{
    setObjectName(QStringLiteral("TMailCheckDialog"));
    const QString protocol = QLatin1String(mailcheck::protocolName(account.protocol));
    setWindowTitle(QStringLiteral("Test %1 Server").arg(protocol));

    lbChecking = new QLabel(this);
    lbChecking->setObjectName(QStringLiteral("lbChecking"));
    lbChecking->setTextFormat(Qt::PlainText);
    lbChecking->setWordWrap(true);
    // An empty port reads as "its usual port"; otherwise the typed port is quoted as given.
    const QString port = account.port.empty() ? QStringLiteral("its usual port") : QStringLiteral("port %1").arg(
                                                                                        QString::fromStdString(account.port));
    lbChecking->setText(QStringLiteral("Checking the %1 server %2, %3%4, with the settings as they stand now...")
                            .arg(protocol, QString::fromStdString(mailcheck::printable(account.server)), port,
                                 account.ssl ? QStringLiteral(" over TLS") : QString()));

    lbSteps = new QListWidget(this);
    lbSteps->setObjectName(QStringLiteral("lbSteps"));
    lbSteps->setAccessibleName(QStringLiteral("Steps of the check"));
    lbSteps->setWordWrap(true);
    lbSteps->setSelectionMode(QAbstractItemView::NoSelection);
    lbSteps->setIconSize(QSize(16, 16));

    lbResult = new QLabel(this);
    lbResult->setObjectName(QStringLiteral("lbResult"));
    lbResult->setTextFormat(Qt::PlainText);
    lbResult->setWordWrap(true);
    lbResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    btnCancel = buttons->button(QDialogButtonBox::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbChecking);
    layout->addWidget(lbSteps, 1);
    layout->addWidget(lbResult);
    layout->addWidget(buttons);
    resize(560, 300);

    // The thread reports through queued calls: Qt drops them if this dialog
    // is gone, and the destructor waits for the thread anyway.
    m_thread = std::thread([this, account] {
        mailcheck::Options options;
        options.cancelled = [this] { return m_cancel.load(); };
        options.onStep = [this](const mailcheck::Step& step) {
            QMetaObject::invokeMethod(this, [this, step] { addStep(step); }, Qt::QueuedConnection);
        };
        const mailcheck::Result result = mailcheck::check(account, options);
        QMetaObject::invokeMethod(this, [this, result] { finish(result); }, Qt::QueuedConnection);
    });
}

TMailCheckDialog::~TMailCheckDialog()
{
    m_cancel = true;  // at most a second: the check looks at it while it waits
    if (m_thread.joinable())
        m_thread.join();
}

void TMailCheckDialog::done(int result)
{
    // Closing while the check runs cancels it; the dialog goes once its
    // thread has ended.
    m_cancel = true;
    QDialog::done(result);
    // If the check has ended, the dialog is deleted now; otherwise finish will find it hidden and
    // delete it then.
    if (m_done)
        deleteLater();
}

void TMailCheckDialog::addStep(const mailcheck::Step& step)
{
    auto* item = new QListWidgetItem(QString::fromStdString(step.text), lbSteps);
    switch (step.state) {
    case mailcheck::Step::Passed: item->setIcon(m_tickImages.value(TickPassed)); break;
    case mailcheck::Step::Failed: item->setIcon(m_tickImages.value(TickFailed)); break;
    case mailcheck::Step::Warning: item->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning)); break;
    }
    lbSteps->scrollToItem(item);
}

void TMailCheckDialog::finish(const mailcheck::Result& result)
{
    // Setting m_done lets a later done delete the dialog; the join returns promptly because
    // posting the result is the thread's last step.
    m_done = true;
    m_thread.join();
    if (!isVisible()) {
        deleteLater();
        return;
    }
    QString summary = QString::fromStdString(result.summary);
    // Adds a closing period unless the summary already ends with one.
    if (!summary.endsWith(QLatin1Char('.')))
        summary += QLatin1Char('.');
    lbResult->setText(result.passed ? QStringLiteral("The settings work: %1").arg(summary)
                                    : QStringLiteral("The check failed: %1").arg(summary));
    // The button still rejects, which now just closes and, with m_done set, deletes the dialog.
    btnCancel->setText(QStringLiteral("Close"));
}
