/*
 * Presses the mail page's Test buttons on a started main window and checks the TMailCheckDialog
 * each press opens, against the local servers of WithMailServers. SetUp returns before starting
 * the window when requireServers() skips the test or fails fatally. test() fills one tab's boxes
 * without saving, clicks its button and takes the last dialog among the window's children. steps()
 * and shownText() read what the dialog displays, so the assertions can check step counts, result
 * wording and that no password is ever shown.
 */
#include "app/WindowFixture.h"
#include "mail/MailServers.h"
#include "mail/ui/TEmailPage.h"
#include "mail/ui/TMailCheckDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// "Test" on the server tabs, against real servers on 127.0.0.1.
class MailCheckDialogTest : public WithMailServers<WindowTest> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        requireServers();
        // Going on without servers would start a window that has nothing to check against.
        if (IsSkipped() || HasFatalFailure())
            return;
        makeDataFolder();
        start();
    }

    // Types the settings into a tab's boxes, unsaved, and presses its "Test".
    TMailCheckDialog* test(QLineEdit* server, QLineEdit* port, QCheckBox* ssl, QLineEdit* account, QLineEdit* password,
                           QPushButton* button, const char* portName, bool tls, const QString& typedPassword)
    {
        ssl->setChecked(tls);
        server->setText(QStringLiteral("localhost"));
        port->setText(QString::number(servers->port(portName)));
        account->setText(servers->user());
        password->setText(typedPassword);
        button->click();
        const QList<TMailCheckDialog*> dialogs = window->findChildren<TMailCheckDialog*>();
        // The last dialog child is taken as the one this press opened; null means the press opened
        // none.
        return dialogs.isEmpty() ? nullptr : dialogs.last();
    }
    static QStringList steps(TMailCheckDialog* dialog)
    {
        QStringList texts;
        for (int i = 0; i < dialog->lbSteps->count(); ++i)
            texts << dialog->lbSteps->item(i)->text();
        return texts;
    }
    // Everything the dialog shows.
    static QString shownText(TMailCheckDialog* dialog)
    {
        // The parts are joined without separators, so this text only serves contains() checks and
        // failure messages.
        return dialog->windowTitle() + dialog->lbChecking->text() + steps(dialog).join(QLatin1Char('\n')) +
               dialog->lbResult->text();
    }
};

TEST_F(MailCheckDialogTest, ChecksWhatTheBoxesHoldNowAndShowsEachStep)
{
    TEmailPage* page = window->TSEmail;
    // One after the other: two sessions on one mailbox may see each other's work.
    const struct {
        const char* name;
        std::function<TMailCheckDialog*()> press;
        int steps;
        const char* result;
    } cases[] = {
        {"POP3 over TLS",
         [&] { return test(page->ebPOP3Server, page->ebPOP3Port, page->cbPOP3SSL, page->ebPOP3Account, page->ebPOP3Password,
              page->btnPOP3Test, "pop3s", true, servers->password()); },
         6, "The settings work: 3 messages waiting, 174 bytes."},
        {"IMAP4",
         [&] { return test(page->ebIMAP4Server, page->ebIMAP4Port, page->cbIMAP4SSL, page->ebIMAP4Account, page->ebIMAP4Password,
              page->btnIMAP4Test, "imap", false, servers->password()); },
         6, "The settings work: 3 messages in INBOX."},
        {"SMTP, wrong password",
         [&] { return test(page->ebSMTPServer, page->ebSMTPPort, page->cbSMTPSSL, page->ebSMTPAccount, page->ebSMTPPassword,
              page->btnSMTPTest, "smtp", false, QStringLiteral("not-the-password")); },
         6, "The check failed: Login refused: 535 5.7.8 Authentication credentials invalid."},
    };
    QList<TMailCheckDialog*> dialogs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMailCheckDialog* dialog = c.press();
        ASSERT_NE(dialog, nullptr);
        dialogs << dialog;
        EXPECT_TRUE(dialog->isVisible());
        // The check runs while events are still handled, and the result label stays empty until it
        // ends, so the test waits up to 10 seconds for text.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->lbResult->text().isEmpty(); }, 10000));
        EXPECT_EQ(dialog->lbResult->text(), QLatin1String(c.result)) << shownText(dialog).toStdString();
        EXPECT_EQ(steps(dialog).size(), c.steps) << shownText(dialog).toStdString();
        EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("Close"));
        // Neither the real password nor the wrong one typed for SMTP may appear anywhere in a
        // dialog.
        EXPECT_FALSE(shownText(dialog).contains(servers->password()));
        EXPECT_FALSE(shownText(dialog).contains(QStringLiteral("not-the-password")));
    }
    EXPECT_TRUE(steps(dialogs[0]).contains(QStringLiteral("Server greeting: +OK Dovecot (Debian) ready.")));
    // Testing is no saving: the typed settings stay unsaved.
    EXPECT_TRUE(window->FConfigChanged);
    // The stored settings never received the typed server name.
    EXPECT_FALSE(readSettings().contains("localhost"));

    // Closing a finished check's dialog removes it.
    QPointer<TMailCheckDialog> closed = dialogs[0];
    closed->btnCancel->click();
    // The click only starts the close; QPointer turns null once the dialog is actually deleted, so
    // the test waits for that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed.isNull(); }, 2000));
}

TEST_F(MailCheckDialogTest, CancelEndsAWaitingCheckAndTheWindowStaysUsable)
{
    TEmailPage* page = window->TSEmail;
    // The "silent" port accepts a connection but never answers, so this check stays waiting until
    // it is cancelled.
    QPointer<TMailCheckDialog> dialog =
        test(page->ebIMAP4Server, page->ebIMAP4Port, page->cbIMAP4SSL, page->ebIMAP4Account, page->ebIMAP4Password,
             page->btnIMAP4Test, "silent", false, servers->password());
    ASSERT_FALSE(dialog.isNull());
    // The window keeps handling events while the server says nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return steps(dialog).size() >= 3; }, 5000)) << shownText(dialog).toStdString();
    page->ebIMAP4Account->setText(QStringLiteral("typed meanwhile"));
    EXPECT_EQ(page->ebIMAP4Account->text(), QStringLiteral("typed meanwhile"));
    // While a check runs the button reads Cancel; after the result it reads Close, as the first
    // test expects.
    EXPECT_EQ(dialog->btnCancel->text(), QStringLiteral("Cancel"));

    dialog->btnCancel->click();
    // The dialog hides at once, but it is deleted only when the check has ended, which the wait
    // confirms.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, 3000)) << "the check did not end";
}

} // namespace
