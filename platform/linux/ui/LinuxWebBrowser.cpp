/*
 * Opens an address in the desktop's browser, or, for root, shows it in a modal box whose Copy
 * button puts it on the clipboard; the caller learns whether the address was handed on.
 */
#include "platform/linux/ui/LinuxWebBrowser.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

LinuxWebBrowser::LinuxWebBrowser(bool superUser) : m_superUser(superUser) {}

bool LinuxWebBrowser::open(const QUrl& address)
{
    if (!m_superUser)
        return QDesktopServices::openUrl(address);
    const QString text = address.toString(QUrl::FullyEncoded);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Show on map"),
                    QStringLiteral("A web browser is not started for the administrator (root). Open this address in a "
                                   "browser of your own:\n\n") + text,
                    QMessageBox::Close, QApplication::activeWindow());
    // Plain text, so that the address shows as written and is never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* copy = box.addButton(QStringLiteral("&Copy"), QMessageBox::ActionRole);
    // Copying leaves the box open, so the address stays to read.
    copy->disconnect();
    QObject::connect(copy, &QPushButton::clicked, [text] { QApplication::clipboard()->setText(text); });
    box.exec();
    // True once the box closes, whether or not the address was copied.
    return true;
}
