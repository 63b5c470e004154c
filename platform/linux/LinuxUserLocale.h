#pragma once

#include "platform/UserLocale.h"

#include <array>

// The process locale (or a named one), read with nl_langinfo.
class LinuxUserLocale final : public IUserLocale {
public:
    // An empty name is the locale the environment selects.
    explicit LinuxUserLocale(QByteArray localeName = {});
    FormatLocale formatLocale() const override;

private:
    QByteArray m_name;
};

// What nl_langinfo reports, as text.
struct LanginfoTexts {
    QString dateFormat;        // D_FMT, e.g. "%d/%m/%y"
    QString timeFormat;        // T_FMT, e.g. "%H:%M:%S" or "%r"
    QString timeFormatAmPm;    // T_FMT_AMPM, e.g. "%I:%M:%S %p"
    QString am, pm;
    std::array<QString, 7> days, shortDays;        // Sunday first
    std::array<QString, 12> months, shortMonths;
    QString radix, thousands;
};

// The locale's strftime formats translated into the date-time format
// language: %d/%m/%y becomes dd/mm/yy, %H:%M:%S becomes hh:nn:ss, the
// separators become / and :, and literal letters are quoted.
FormatLocale formatLocaleFrom(const LanginfoTexts& texts);
