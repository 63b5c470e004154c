#pragma once

#include <QChar>
#include <QString>
#include <array>

// What the date-time format language takes from the user's locale.
struct FormatLocale {
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    QString shortDateFormat = QStringLiteral("d/mm/yyyy");
    QString longDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("h:nn");
    QString longTimeFormat = QStringLiteral("h:nn:ss");
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
    std::array<QString, 12> shortMonthNames;  // January first
    std::array<QString, 12> longMonthNames;
    std::array<QString, 7> shortDayNames;     // Sunday first
    std::array<QString, 7> longDayNames;
    QChar decimalSeparator = QLatin1Char('.');
    QChar thousandSeparator = QLatin1Char(',');
};

// The locale's names for the twelve months and seven days in English, for
// locales that give none.
FormatLocale englishFormatLocale();

// The user's locale as the date-time format language and the decimal test
// need it: separators, date and time formats, names, am/pm texts.
class IUserLocale {
public:
    virtual ~IUserLocale() = default;
    virtual FormatLocale formatLocale() const = 0;
};
