// Not a test: renders every page of the window at the smallest size and at
// the default size into PNG files, to look at.
// usage: window_screenshots OUTPUT_FOLDER [POP3_PORT ACCOUNT PASSWORD]
// With a POP3 server on localhost, also the dialog of its "Test" button.
#include "app/TMainFrm.h"
#include "fakes/FakePlatform.h"
#include "mail/ui/TEmailPage.h"
#include "mail/ui/TMailCheckDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QTemporaryDir base;
    QDir().mkpath(base.path() + QStringLiteral("/Kestrane/Telvara"));
    FakePlatform fake;
    fake.appData.base = base.path();
    fake.boxes.answerEveryBox();
    TMainFrm window(fake.platform());
    window.show();
    for (const QSize size : {QSize(585, 463), QSize(980, 640)}) {
        window.resize(size);
        for (int page = 0; page < window.PageControl1->count(); ++page) {
            window.PageControl1->setCurrentIndex(page);
            QApplication::processEvents();
            const QString name = QStringLiteral("%1/%2x%3-%4.png").arg(out).arg(size.width()).arg(size.height()).arg(page);
            window.grab().save(name);
            std::printf("%s\n", qPrintable(name));
        }
    }
    if (argc > 4) {
        TEmailPage* mail = window.TSEmail;
        mail->ebPOP3Server->setText(QStringLiteral("localhost"));
        mail->ebPOP3Port->setText(QString::fromLocal8Bit(argv[2]));
        mail->ebPOP3Account->setText(QString::fromLocal8Bit(argv[3]));
        mail->ebPOP3Password->setText(QString::fromLocal8Bit(argv[4]));
        TMailCheckDialog* dialog = mail->TestServer(mailcheck::Protocol::Pop3);
        while (dialog->lbResult->text().isEmpty())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const QString name = out + QStringLiteral("/mail-check.png");
        dialog->grab().save(name);
        std::printf("%s\n", qPrintable(name));
    }
    return 0;
}
