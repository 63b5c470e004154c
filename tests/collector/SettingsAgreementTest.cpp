// The window and the collector read the same settings file the same way: one
// table of files, each loaded into the real window and read by the real
// collector, whose verbose log says what it took from the file.
#include "app/WindowFixture.h"
#include "text/TextUtil.h"
#include "mail/MailServers.h"
#include "mail/ui/TEmailPage.h"
#include "mail/ui/TMailCheckDialog.h"
#include "support/UserTexts.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// What one program took from the file: section/key -> value.
using Reading = QMap<QString, QString>;

// The eight names compared in every case come from crossing these two sections with these four
// keys, for example "POP3/Server" or "IMAP4/SSL".
const QStringList kSections{QStringLiteral("POP3"), QStringLiteral("IMAP4")};
const QStringList kKeys{QStringLiteral("Server"), QStringLiteral("Port"), QStringLiteral("Account"), QStringLiteral("SSL")};

// One collector process object serves every run in a test, so a later runCollector call starts the
// program again on the same QProcess.
class SettingsAgreementTest : public WithMailServers<WindowTest> {
protected:
    void TearDown() override
    {
        // A failed ASSERT inside runCollector returns before the collector is stopped, so the
        // process can still be running here; killing it and waiting keeps it from outliving the
        // test.
        if (collector.state() != QProcess::NotRunning) {
            collector.kill();
            collector.waitForFinished();
        }
    }

    QString log() const
    {
        QFile file(dataPath() + QStringLiteral("telvaralog.txt"));
        // A log that does not exist yet reads as an empty string, so polling before the collector
        // has written anything just finds no match.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Runs the collector on the data folder until its log holds `until`, then stops it.
    void runCollector(const QString& until)
    {
        // Removing the previous run's log means the wait below can only be satisfied by text from
        // this run, not by an earlier case.
        QFile::remove(dataPath() + QStringLiteral("telvaralog.txt"));
        // The program path comes from the COLLECTOR build definition, and --data-dir points the
        // collector at the fixture's data folder.
        collector.start(QStringLiteral(COLLECTOR), {QStringLiteral("--data-dir"), dataPath()});
        ASSERT_TRUE(collector.waitForStarted(5000));
        QElapsedTimer waited;
        waited.start();
        // Each pass through the loop checks that 10 seconds have not passed and that the collector
        // is still running; on failure the ASSERT returns from this helper with the whole log as
        // its message.
        while (!log().contains(until))
            ASSERT_TRUE(waited.elapsed() < 10000 && collector.state() == QProcess::Running) << log().toStdString();
        ::kill(pid_t(collector.processId()), SIGTERM);
        ASSERT_TRUE(collector.waitForFinished(5000));
    }

    Reading collectorReading()
    {
        // The line for IMAP4/Password is used as the sign that the collector has finished logging
        // its settings.
        runCollector(QStringLiteral("IMAP4/Password = "));
        // "2026-12-13 06:00:00   POP3/Server = mail.example.com"
        static const QRegularExpression setting(QStringLiteral("^\\S+ \\S+ {3}(\\S+) = (.*)$"),
                                                QRegularExpression::MultilineOption);
        Reading reading;
        // The two \S+ skip the date and time, capture 1 is the name before " = " and capture 2 is
        // the rest of the line; the multiline option lets ^ and $ match at every line. When a name
        // is logged twice, insert keeps the later value.
        for (auto it = setting.globalMatch(log()); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            reading.insert(match.captured(1), match.captured(2));
        }
        return reading;
    }

    Reading windowReading()
    {
        // start() makes the real window load the settings file the test has just written.
        start();
        const TEmailPage* page = window->TSEmail;
        const struct {
            QString section;
            QLineEdit *server, *port, *account;
            QCheckBox* ssl;
        } boxes[] = {{QStringLiteral("POP3"), page->ebPOP3Server, page->ebPOP3Port, page->ebPOP3Account, page->cbPOP3SSL},
                     {QStringLiteral("IMAP4"), page->ebIMAP4Server, page->ebIMAP4Port, page->ebIMAP4Account, page->cbIMAP4SSL}};
        Reading reading;
        for (const auto& b : boxes) {
            reading.insert(b.section + QStringLiteral("/Server"), b.server->text());
            reading.insert(b.section + QStringLiteral("/Port"), b.port->text());
            reading.insert(b.section + QStringLiteral("/Account"), b.account->text());
            // The check box is turned into "yes" or "no" so that it can be compared with the text
            // the collector logs.
            reading.insert(b.section + QStringLiteral("/SSL"), b.ssl->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
        }
        // Destroying the window makes the next case's start() load the new file into a fresh
        // window.
        window.reset();
        return reading;
    }

    QProcess collector;
};

TEST_F(SettingsAgreementTest, BothProgramsReadEveryFileAlike)
{
    // 3000 characters is more than the 2047 that the "a long value is cut" case expects to be
    // kept.
    const QByteArray longValue(3000, 'x');
    const struct {
        const char* name;
        QByteArray body;  // after [LOG] verbose=1 and [EMAIL] Transport=POP3/SMTP
        const char* key;  // the value that the case is about
        QString expected;
    } cases[] = {
        {"32-bit hexadecimal true", "[POP3]\nSSL=0xFFFFFFFF\n", "POP3/SSL", QStringLiteral("yes")},
        {"negative hexadecimal true", "[IMAP4]\nSSL=-0x1\n", "IMAP4/SSL", QStringLiteral("yes")},
        {"no number is the default", "[POP3]\nSSL=yes\n", "POP3/SSL", QStringLiteral("no")},
        {"a long s matches as s, the first wins", "[POP3]\n\xC5\xBF" "erver=good.example\nServer=other\n", "POP3/Server",
         QStringLiteral("good.example")},
        {"the first of two sections wins", "[POP3]\nServer=first\n[POP3]\nServer=second\n", "POP3/Server",
         QStringLiteral("first")},
        {"names match without regard to case", "[pop3]\nSERVER=lower\n", "POP3/Server", QStringLiteral("lower")},
        {"a long value is cut", "[POP3]\nServer=" + longValue + "\n", "POP3/Server", QString(2047, QLatin1Char('x'))},
        {"Windows-1252 text", "[POP3]\nAccount=M\xFCller\n", "POP3/Account", QStringLiteral("Müller")},
        {"UTF-8 text", "[IMAP4]\nAccount=M\xC3\xBCller\n", "IMAP4/Account", QStringLiteral("Müller")},
        {"quotes and blanks", "[POP3]\nServer = ' quoted '  \n", "POP3/Server", QStringLiteral(" quoted ")},
        {"CR line ends", "[IMAP4]\rServer=cr.example\rPort=993\r", "IMAP4/Port", QStringLiteral("993")},
        {"a missing key is the default", "[POP3]\n", "IMAP4/Port", QStringLiteral("143")},
        {"no key outside a section", "Server=none\n[POP3]\n", "POP3/Server", QStringLiteral("mail.example.com")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares the same prefix, and its verbose=1 is what makes the collector log the
        // values it read, which collectorReading depends on.
        writeSettings("\xEF\xBB\xBF[LOG]\nverbose=1\n[EMAIL]\nTransport=POP3/SMTP\n" + c.body);
        const Reading shown = windowReading();
        const Reading used = collectorReading();
        // Only the window's reading is held to the expected value; the loop below then requires
        // the collector to match the window, so both programs are held to it.
        EXPECT_EQ(shown.value(QLatin1String(c.key)), c.expected);
        // All eight names are compared, not just the case's key, so a case that disturbs another
        // value still fails; a name missing from one reading compares as an empty string.
        for (const QString& section : kSections)
            for (const QString& key : kKeys) {
                const QString name = section + QLatin1Char('/') + key;
                EXPECT_EQ(used.value(name), shown.value(name)) << name.toStdString();
            }
    }
}

// A password in a Windows-1252 file logs in from the window's "Test" and
// from the collector alike: both send it as UTF-8.
TEST_F(SettingsAgreementTest, ANonAsciiPasswordLogsInFromBothPrograms)
{
    requireServers();
    // requireServers can skip or fail the test without leaving the test body, so the test checks
    // for that and returns.
    if (IsSkipped() || HasFatalFailure())
        return;
    const std::optional<QByteArray> password = toWindows1252(servers->utf8Password());
    // The password must convert to Windows-1252 and must not then be valid UTF-8, so the file
    // really holds bytes that both programs have to decode.
    ASSERT_TRUE(password && !isValidUtf8(*password));
    writeSettings("[LOG]\nverbose=1\n[EMAIL]\nTransport=POP3/SMTP\nUpdateUnitIdx=0\n[POP3]\nServer=127.0.0.1\nPort=" +
                  QByteArray::number(servers->port("pop3")) + "\nAccount=" + servers->utf8User().toUtf8() +
                  "\nPassword=" + *password + "\n");

    start();
    TEmailPage* page = window->TSEmail;
    // The window decodes the Windows-1252 bytes back to the same text the servers expect.
    EXPECT_EQ(page->ebPOP3Password->text(), servers->utf8Password());
    // Clicking Test opens a TMailCheckDialog as a child of the window; exactly one should exist,
    // and its result label is empty until the check ends.
    QTest::mouseClick(page->btnPOP3Test, Qt::LeftButton);
    const QList<TMailCheckDialog*> dialogs = window->findChildren<TMailCheckDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs[0]->lbResult->text().isEmpty(); }, 10000));
    EXPECT_EQ(dialogs[0]->lbResult->text(), QStringLiteral("The settings work: 0 messages waiting, 0 bytes."));
    window.reset();

    // The collector is left running until its log shows that it has reached the mail check.
    runCollector(UserText::kMailCheck);
    EXPECT_TRUE(log().contains(QStringLiteral("Mail check: 0 messages waiting, 0 bytes (POP3, 127.0.0.1)"))) << log().toStdString();
    // Even with verbose logging on, the password text must not appear anywhere in the log.
    EXPECT_FALSE(log().contains(servers->utf8Password()));
}

} // namespace
