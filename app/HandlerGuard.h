#pragma once

#include "platform/MessageBoxes.h"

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
