#pragma once

#include "platform/WebBrowser.h"

// The desktop's default browser, through the desktop services (no shell).
class LinuxWebBrowser final : public IWebBrowser {
public:
    bool open(const QUrl& address) override;
};
