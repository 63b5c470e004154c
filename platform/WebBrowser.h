#pragma once

#include <QUrl>

// The desktop's web browser. False when no browser could be started.
class IWebBrowser {
public:
    virtual ~IWebBrowser() = default;
    virtual bool open(const QUrl& address) = 0;
};
