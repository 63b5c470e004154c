/*
 * Checks formatLocaleFrom, which turns strftime-style date and time formats from LanginfoTexts
 * into a FormatLocale's separators and format strings, and LinuxUserLocale built for the POSIX "C"
 * locale. texts fills the input with a default 12-hour format and fixed AM and PM words. Several
 * results are also rendered with FormatDateTime to show the translated strings work in the
 * formatter.
 */
#include "formats/DateTimeFormat.h"
#include "platform/linux/LinuxUserLocale.h"

#include <gtest/gtest.h>

namespace {

// The 12-hour format is only used where the time format asks for it, as "%r" does.
LanginfoTexts texts(const char* date, const char* time, const char* ampm = "%I:%M:%S %p")
{
    LanginfoTexts t;
    t.dateFormat = QString::fromUtf8(date);
    t.timeFormat = QString::fromUtf8(time);
    t.timeFormatAmPm = QString::fromUtf8(ampm);
    t.am = QStringLiteral("AM");
    t.pm = QStringLiteral("PM");
    return t;
}

TEST(LinuxUserLocaleTest, StrftimeFormatsTranslateIntoTheLanguage)
{
    struct Case {
        LanginfoTexts in;
        char dateSep, timeSep;
        const char *shortDate, *longDate, *longTime, *shortTime;
    };
    // "%T" and "%r" expand to full times; the separator found in the date is written as '/' in the
    // short date, e.g. "%Y-%m-%d" gives '-' and "yyyy/mm/dd"; the long date follows the day,
    // month, year order; short times drop the seconds; "%-H" gives "h"; and literal text is
    // quoted.
    const Case cases[] = {
        {texts("%d/%m/%y", "%H:%M:%S"), '/', ':', "dd/mm/yy", "dddd, d mmmm yyyy", "hh:nn:ss", "hh:nn"},
        {texts("%d.%m.%Y", "%T"), '.', ':', "dd/mm/yyyy", "dddd, d mmmm yyyy", "hh:nn:ss", "hh:nn"},
        {texts("%m/%d/%Y", "%r"), '/', ':', "mm/dd/yyyy", "dddd, mmmm d, yyyy", "hh:nn:ss ampm", "hh:nn ampm"},
        {texts("%Y-%m-%d", "%H.%M.%S"), '-', '.', "yyyy/mm/dd", "yyyy mmmm d, dddd", "hh:nn:ss", "hh:nn"},
        {texts("%e. %B %Y", "%-H:%M"), '.', ':', "d/ mmmm yyyy", "dddd, d mmmm yyyy", "h:nn", "h:nn"},
        {texts("%d/%m/%Y", "%H h %M"), '/', ':', "dd/mm/yyyy", "dddd, d mmmm yyyy", "hh\" h \"nn", "hh\" h \"nn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.dateFormat.toStdString() + " / " + c.in.timeFormat.toStdString());
        const FormatLocale l = formatLocaleFrom(c.in);
        EXPECT_EQ(l.dateSeparator, QLatin1Char(c.dateSep));
        EXPECT_EQ(l.timeSeparator, QLatin1Char(c.timeSep));
        EXPECT_EQ(l.shortDateFormat, QLatin1String(c.shortDate));
        EXPECT_EQ(l.longDateFormat, QLatin1String(c.longDate));
        EXPECT_EQ(l.longTimeFormat, QLatin1String(c.longTime));
        EXPECT_EQ(l.shortTimeFormat, QLatin1String(c.shortTime));
    }
}

TEST(LinuxUserLocaleTest, WordsOfOtherScriptsAreNoSeparators)
{
    // The CJK characters between the fields are not taken as the separator, so it stays '/', and
    // they remain unquoted literals that render as written.
    const FormatLocale l = formatLocaleFrom(texts("%Y年%m月%d日", "%H時%M分%S秒"));
    EXPECT_EQ(l.dateSeparator, QLatin1Char('/'));
    EXPECT_EQ(l.shortDateFormat, QStringLiteral("yyyy年mm月dd日"));
    EXPECT_EQ(FormatDateTime(l.longTimeFormat, QDate(2009, 8, 22), QTime(13, 34, 12), l), QStringLiteral("13時34分12秒"));
}

TEST(LinuxUserLocaleTest, LiteralLettersAreQuoted)
{
    // Latin letters in literal text are quoted, since "d" and "e" would otherwise be read as
    // specifiers.
    const FormatLocale l = formatLocaleFrom(texts("%d de %B de %Y", "%H:%M"));
    EXPECT_EQ(l.shortDateFormat, QStringLiteral("dd\" de \"mmmm\" de \"yyyy"));
    EXPECT_EQ(FormatDateTime(l.shortDateFormat, QDate(2009, 8, 22), QTime(), l), QStringLiteral("22 de August de 2009"));
}

TEST(LinuxUserLocaleTest, ThePosixLocale)
{
    // Reads the real C library's data for the "C" locale rather than hand-made texts.
    const FormatLocale l = LinuxUserLocale("C").formatLocale();
    EXPECT_EQ(l.shortDateFormat, QStringLiteral("mm/dd/yy"));
    EXPECT_EQ(l.longTimeFormat, QStringLiteral("hh:nn:ss"));
    EXPECT_EQ(l.dateSeparator, QLatin1Char('/'));
    EXPECT_EQ(l.timeSeparator, QLatin1Char(':'));
    EXPECT_EQ(l.timeAMString, QStringLiteral("AM"));
    EXPECT_EQ(l.longMonthNames[7], QStringLiteral("August"));
    EXPECT_EQ(l.shortDayNames[6], QStringLiteral("Sat"));
    EXPECT_EQ(l.decimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yy"), QDate(2009, 8, 22), QTime(23, 55), l), QStringLiteral("22/08/09"));
}

} // namespace
