/*
 * Measures time from construction and waits by running a local event loop that a single-shot timer
 * quits.
 */
#include "service/EventLoopClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

EventLoopClock::EventLoopClock()
{
    m_timer.start();
}

void EventLoopClock::sleep(quint32 milliseconds)
{
    // Zero waits for nothing: pending events are handled once.
    if (milliseconds == 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(milliseconds), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

qint64 EventLoopClock::elapsed() const
{
    return m_timer.elapsed();
}
