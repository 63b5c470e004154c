#pragma once

#include "formats/DateTimeFormat.h"

// The user's locale as the date-time format language and the decimal test
// need it: separators, date and time formats, names, am/pm texts.
class IUserLocale {
public:
    virtual ~IUserLocale() = default;
    virtual FormatLocale formatLocale() const = 0;
};
