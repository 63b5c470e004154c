/*
 * Checks FormatDateTime against one fixed date, 22 August 2009, and a few fixed times, under three
 * locales built from englishFormatLocale with their own format strings and separators. Each test
 * hands check a list of format, time and expected-text cases; check renders every case on kDate
 * and, on a mismatch, reports the format and the time. The cases cover specifier runs, minutes
 * written as "m" after an hour, 12-hour markers, quoting, separators and how far locale formats
 * nest.
 */
#include "formats/DateTimeFormat.h"

#include <gtest/gtest.h>

namespace {

// "/" and ":" with an Australian-style order.
FormatLocale slashLocale()
{
    // Only the four format strings change; the separators stay English, so a "/" or ":" in a
    // format comes out as "/" or ":" here.
    FormatLocale l = englishFormatLocale();
    l.shortDateFormat = QStringLiteral("d/mm/yyyy");
    l.longDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    l.shortTimeFormat = QStringLiteral("h:nn");
    l.longTimeFormat = QStringLiteral("h:nn:ss");
    return l;
}

// Full stops for both separators.
FormatLocale dotLocale()
{
    FormatLocale l = englishFormatLocale();
    // Both separators become '.', so any "/" or ":" in a format renders as '.', e.g. "dd/mm/yy"
    // gives "22.08.09" in the first test.
    l.dateSeparator = QLatin1Char('.');
    l.timeSeparator = QLatin1Char('.');
    l.shortDateFormat = QStringLiteral("dd/mm/yyyy");
    l.longTimeFormat = QStringLiteral("hh:nn:ss");
    l.shortTimeFormat = QStringLiteral("hh:nn");
    return l;
}

// A 12-hour clock.
FormatLocale twelveHourLocale()
{
    FormatLocale l = englishFormatLocale();
    l.shortDateFormat = QStringLiteral("m/d/yyyy");
    // "ampm" renders the locale's own strings, so at 13:34:12 the time formats give "1:34:12
    // p.m.", as the "tt" and empty-format cases expect.
    l.longTimeFormat = QStringLiteral("h:nn:ss ampm");
    l.shortTimeFormat = QStringLiteral("h:nn ampm");
    l.timeAMString = QStringLiteral("a.m.");
    l.timePMString = QStringLiteral("p.m.");
    return l;
}

// One case: the format to render, the time paired with kDate, and the exact text expected.
struct Case {
    const char* format;
    QTime time;
    const char* expected;
};

const QDate kDate(2009, 8, 22);  // a Saturday
const QTime kLate(23, 55, 0);
const QTime kAfternoon(13, 34, 12);
// The 45 milliseconds let the "z" runs be checked: "z" and "zz" give 45, while "zzz" and longer
// pad to 045.
const QTime kMorning(9, 5, 7, 45);
// A zero time is left out by "c" and by the empty format, so only the short date remains.
const QTime kMidnight(0, 0, 0);

void check(const FormatLocale& locale, std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), kDate, c.time, locale).toStdString(), std::string(c.expected))
            << "format \"" << c.format << "\" at " << c.time.toString(QStringLiteral("HH:mm:ss.zzz")).toStdString();
}

TEST(DateTimeFormatTest, PreviewDefaultsAndTheirEdgeCases)
{
    // An empty format renders like "c" (short date, a blank, long time), and a run of letters that
    // is no specifier, such as "qqq", passes through unchanged.
    check(slashLocale(), {
        {"dd/mm/yy", kLate, "22/08/09"},
        {"hh:nn:ss", kAfternoon, "13:34:12"},
        {"yyyymmdd hh:nn:ss", kLate, "20090822 23:55:00"},
        {"dd/mm/yyyy hh:nn", kLate, "22/08/2009 23:55"},
        {"hh:mm", kAfternoon, "13:34"},
        {"h:nn am/pm", kAfternoon, "1:34 pm"},
        {"", kLate, "22/08/2009 23:55:00"},
        {"qqq", kLate, "qqq"},
    });
    check(dotLocale(), {{"dd/mm/yy", kLate, "22.08.09"}, {"hh:nn:ss", kAfternoon, "13.34.12"}});
}

TEST(DateTimeFormatTest, Specifiers)
{
    // Runs longer than the longest specifier fall back to it: six or more "d" give the long date,
    // "mmmmm" the full month name, "yyyyy" four digits, while "y" alone gives two digits.
    check(slashLocale(), {
        {"d dd ddd dddd", kLate, "22 22 Sat Saturday"},
        {"ddddd", kLate, "22/08/2009"},
        {"dddddd", kLate, "Saturday, 22 August 2009"},
        {"ddddddd", kLate, "Saturday, 22 August 2009"},
        {"m mm mmm mmmm mmmmm", kLate, "8 08 Aug August August"},
        {"y yy yyy yyyy yyyyy", kLate, "09 09 2009 2009 2009"},
        {"h hh hhh", kMorning, "9 09 09"},
        {"n nn nnn", kMorning, "5 05 05"},
        {"s ss sss", kMorning, "7 07 07"},
        {"z zz zzz zzzz", kMorning, "45 45 045 045"},
        {"t", kAfternoon, "13:34"},
        {"tt ttt", kAfternoon, "13:34:12 13:34:12"},
        {"c", kAfternoon, "22/08/2009 13:34:12"},
        {"c", QTime(0, 0, 0, 500), "22/08/2009"},  // milliseconds do not count
        {"", kMidnight, "22/08/2009"},
        {"aaa aaaa", kLate, "Sat Saturday"},
        {"gg yyyy", kLate, " 2009"},  // no era name in the Gregorian calendar
        {"e|ee|eee|eeee", kLate, "9|09|2009|2009"},  // the year within the era
    });
}

TEST(DateTimeFormatTest, RunsAndMinutesAfterHours)
{
    // "m" is read as minutes only when nothing but separators, blanks or quoted text lies between
    // it and an hour; in "hhqmm" the letter q breaks that link, so mm is the month, 08, and mm
    // after ss is the month too.
    check(slashLocale(), {
        {"dD", kLate, "2222"},          // a run is the same character, case and all
        {"mm:ss", kAfternoon, "08:12"}, // no hour before: the month
        {"hh mm", kAfternoon, "13 34"},
        {"hh'x'mm", kAfternoon, "13x34"},
        {"hhqmm", kAfternoon, "13q08"}, // another letter came between
        {"h:m", kAfternoon, "13:34"},
        {"hh:nn:ss mm", kAfternoon, "13:34:12 08"},
    });
}

TEST(DateTimeFormatTest, TwelveHourClock)
{
    // A marker's case follows the format as written ("am/pm", "AM/PM", "Am/pM"), "ampm" uses the
    // locale strings, hour 0 shows as 12 am and hour 12 as 12 pm, and a lone "a" or "ab" is no
    // marker.
    check(twelveHourLocale(), {
        {"h:nn am/pm", kAfternoon, "1:34 pm"},
        {"h:nn AM/PM", kAfternoon, "1:34 PM"},
        {"h:nn Am/pM", kMorning, "9:05 Am"},
        {"h:nn a/p", kAfternoon, "1:34 p"},
        {"h:nn A/P", kMorning, "9:05 A"},
        {"h:nn ampm", kAfternoon, "1:34 p.m."},
        {"hh am/pm", kMidnight, "12 am"},
        {"hh am/pm", QTime(12, 0), "12 pm"},
        {"am/pm h", kAfternoon, "pm 1"},         // once seen, hours stay 12-hour
        {"h h am/pm", kAfternoon, "13 1 pm"},    // the first hour meets an hour first
        {"h 'am/pm'", kAfternoon, "13 am/pm"},   // a quoted marker does not count
        {"h a", kAfternoon, "13 a"},
        {"ab", kAfternoon, "ab"},
        {"tt", kAfternoon, "1:34:12 p.m."},
        {"", kAfternoon, "8/22/2009 1:34:12 p.m."},
    });
}

TEST(DateTimeFormatTest, QuotesSeparatorsAndOtherCharacters)
{
    // Single and double quotes both take text literally; a doubled quote closes and reopens, so
    // "'it''s'" gives "its", an unclosed quote runs to the end, and non-ASCII characters pass
    // through.
    check(dotLocale(), {
        {"'yyyy'", kLate, "yyyy"},
        {"\"d\"d", kLate, "d22"},
        {"'it''s'", kLate, "its"},
        {"dd 'open to the end", kLate, "22 open to the end"},
        {"dd/mm hh:nn", kLate, "22.08 23.55"},
        {"12-34 [x]!", kLate, "12-34 [x]!"},
        {"ä é", kLate, "ä é"},
    });
}

TEST(DateTimeFormatTest, LocaleFormatsNestOneLevelOnly)
{
    FormatLocale l = slashLocale();
    // Trace for the "c" case: the short date renders "22/08/2009 " plus the inner c's blank, the
    // outer c adds one more blank, then "hh:nn tt" gives "23:55 " with tt left empty, giving three
    // blanks in the middle.
    l.shortDateFormat = QStringLiteral("dd/mm/yyyy c");  // its c is not expanded again
    l.longTimeFormat = QStringLiteral("hh:nn tt");
    // The inner c still adds its blank before the time it may not render.
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), kDate, kLate, l), QStringLiteral("22/08/2009   23:55 "));
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), kDate, kLate, l), QStringLiteral("22/08/2009  "));
    // At midnight the inner c adds no blank, so only the literal space of the short date format
    // remains.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), kDate, kMidnight, l), QStringLiteral("22/08/2009 "));
}

} // namespace
