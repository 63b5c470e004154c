#pragma once

#include "platform/ServiceManager.h"

#include <QElapsedTimer>

// Sleeps by running the event loop, so that the window keeps painting while
// it waits; user input waits until the sleep is over.
class EventLoopClock final : public IWaitClock {
public:
    EventLoopClock();
    void sleep(quint32 milliseconds) override;
    qint64 elapsed() const override;

private:
    QElapsedTimer m_timer;
};
