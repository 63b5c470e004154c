#include "platform/linux/ui/LinuxWebBrowser.h"

#include <QDesktopServices>

bool LinuxWebBrowser::open(const QUrl& address)
{
    return QDesktopServices::openUrl(address);
}
