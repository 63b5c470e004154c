#pragma once

#include "platform/WebBrowser.h"

// The desktop's default browser, through the desktop services (no shell).
// Run as root (through sudo, say), it starts no browser, which would then run
// as root too: it shows the address, with a button that copies it.
class LinuxWebBrowser final : public IWebBrowser {
public:
    explicit LinuxWebBrowser(bool superUser);
    bool open(const QUrl& address) override;

private:
    bool m_superUser;
};
