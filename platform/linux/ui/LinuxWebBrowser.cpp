#include "platform/linux/ui/LinuxWebBrowser.h"

#include <QDesktopServices>

void LinuxWebBrowser::open(const QUrl& address)
{
    QDesktopServices::openUrl(address);
}
