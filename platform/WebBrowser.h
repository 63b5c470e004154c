#pragma once

#include <QUrl>

// The desktop's web browser. Opening is fire-and-forget: a browser that
// cannot be started is not reported.
class IWebBrowser {
public:
    virtual ~IWebBrowser() = default;
    virtual void open(const QUrl& address) = 0;
};
