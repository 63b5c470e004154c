#pragma once

#include "platform/MessageBoxes.h"

#include <QObject>

#include <exception>
#include <utility>

// Runs one event handler under the application's general error report: an
// error that no operation caught ends the handler and is shown in an error
// box titled with the application's title; the window carries on. No
// exception may cross the Qt event loop.
void reportUncaught(MessageBoxes& boxes, std::exception_ptr error) noexcept;

template <class Handler>
void runGuarded(MessageBoxes& boxes, Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        reportUncaught(boxes, std::current_exception());
    }
}

// Connects a control's signal to a handler that runs under the general error
// report; `context` ends the connection when it goes. Every handler of the
// window is connected this way.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* context, MessageBoxes& boxes,
                                       Handler handler)
{
    return QObject::connect(sender, signal, context, [&boxes, handler] { runGuarded(boxes, handler); });
}
