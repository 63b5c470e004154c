/*
 * Turns what nl_langinfo reports for a locale into a FormatLocale. LinuxUserLocale::formatLocale
 * reads every text into a LanginfoTexts and hands it to formatLocaleFrom, which starts from
 * English names and the default formats and overrides each one the locale supplies. The strftime
 * date and time formats pass through Translator, which maps each conversion to the format
 * language's tokens, turns the locale's separator into the language's placeholder, and quotes runs
 * of literal text that would otherwise read as tokens. The long date order and the short time
 * format are then derived from the translated results.
 */
#include "platform/linux/LinuxUserLocale.h"

#include <QRegularExpression>
#include <langinfo.h>
#include <locale.h>

namespace {

// The first punctuation of a strftime format outside its conversions: the
// separator. Letters and blanks between fields are words, not separators.
QChar firstLiteral(const QString& format, QChar fallback)
{
    // Each conversion's flags and field width are skipped, and the loop's own step then passes its
    // letter, so only text outside conversions is tested: "%-d.%m.%Y" gives '.', and a format with
    // no punctuation gives the fallback.
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('%')) {
            ++i;
            while (i < format.size() && QStringLiteral("-_0^#EO").contains(format[i]))
                ++i;
            while (i < format.size() && format[i].isDigit())
                ++i;
            continue;
        }
        if (format[i].isPunct())
            return format[i];
    }
    return fallback;
}

class Translator {
public:
    // The locale's separator in the format becomes the language's placeholder
    // for it ("/" in dates, ":" in times).
    Translator(const LanginfoTexts& texts, QChar separator, QChar placeholder)
        : m_texts(texts), m_separator(separator), m_placeholder(placeholder)
    {
    }

    QString translate(const QString& format, int depth = 0) const
    {
        // Literal text collects in literal and is written by flush only when a token, a separator
        // or the end follows, so a whole run is quoted together.
        QString out, literal;
        auto flush = [&] {
            if (literal.isEmpty())
                return;
            // A run holding a letter, a separator or a quote would be read as tokens, so it is
            // wrapped in quotes, single ones when it already contains a double quote; a run of
            // digits or blanks alone stays bare.
            static const QRegularExpression special(QStringLiteral("[A-Za-z/:'\"]"));
            if (literal.contains(special)) {
                const QChar quote = literal.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
                out += quote + literal + quote;
            } else {
                out += literal;
            }
            literal.clear();
        };
        for (qsizetype i = 0; i < format.size(); ++i) {
            const QChar c = format[i];
            if (c != QLatin1Char('%')) {
                if (c == m_separator) {
                    flush();
                    out += m_placeholder;
                } else {
                    literal += c;
                }
                continue;
            }
            // Flags and width are skipped as in firstLiteral; of the flags only '-' matters,
            // asking for the unpadded token.
            bool unpadded = false;
            ++i;
            while (i < format.size() && QStringLiteral("-_0^#EO").contains(format[i]))
                unpadded |= format[i++] == QLatin1Char('-');
            while (i < format.size() && format[i].isDigit())
                ++i;
            // A lone % at the very end ends the translation and is dropped.
            if (i >= format.size())
                break;
            const QString piece = conversion(format[i].toLatin1(), unpadded, depth);
            // %%, %n and %t give literal characters that join the surrounding run instead of
            // splitting it, so they are quoted with it when needed.
            if (piece == QLatin1String("%") || piece == QLatin1String(" ") || piece == QLatin1String("\t")) {
                literal += piece;
                continue;
            }
            flush();
            out += piece;
        }
        flush();
        return out;
    }

private:
    QString conversion(char c, bool unpadded, int depth) const
    {
        // Composite conversions translate their expansion again; past two levels the result is
        // empty, so a locale whose %x or %X refers to itself cannot recurse without end.
        const auto nested = [&](const QString& f) { return depth < 2 ? translate(f, depth + 1) : QString(); };
        switch (c) {
        case 'd': return unpadded ? QStringLiteral("d") : QStringLiteral("dd");
        case 'e': return QStringLiteral("d");
        case 'm': return unpadded ? QStringLiteral("m") : QStringLiteral("mm");
        case 'y': return QStringLiteral("yy");
        case 'Y': return QStringLiteral("yyyy");
        case 'H':
        // 12-hour and 24-hour hours map to the same tokens.
        case 'I': return unpadded ? QStringLiteral("h") : QStringLiteral("hh");
        case 'k':
        case 'l': return QStringLiteral("h");
        case 'M': return unpadded ? QStringLiteral("n") : QStringLiteral("nn");
        case 'S': return unpadded ? QStringLiteral("s") : QStringLiteral("ss");
        case 'p':
        case 'P': return QStringLiteral("ampm");
        case 'b':
        case 'h': return QStringLiteral("mmm");
        case 'B': return QStringLiteral("mmmm");
        case 'a': return QStringLiteral("ddd");
        case 'A': return QStringLiteral("dddd");
        case 'D': return nested(QStringLiteral("%m/%d/%y"));
        case 'F': return nested(QStringLiteral("%Y-%m-%d"));
        case 'T': return nested(QStringLiteral("%H:%M:%S"));
        case 'R': return nested(QStringLiteral("%H:%M"));
        // %r falls back to "%I:%M:%S %p" when the locale gives no T_FMT_AMPM.
        case 'r': return nested(m_texts.timeFormatAmPm.isEmpty() ? QStringLiteral("%I:%M:%S %p") : m_texts.timeFormatAmPm);
        case 'x': return nested(m_texts.dateFormat);
        case 'X': return nested(m_texts.timeFormat);
        case 'n': return QStringLiteral(" ");
        case 't': return QStringLiteral("\t");
        case '%': return QStringLiteral("%");
        default: return {};  // time zones, week numbers and the like have no place in the language
        }
    }

    // A reference: each Translator is used within one expression of formatLocaleFrom, while the
    // texts it refers to are alive.
    const LanginfoTexts& m_texts;
    QChar m_separator, m_placeholder;
};

// The order of day, month and year in a translated short date format.
QString longDateFor(const QString& shortDate)
{
    // Only the first position of each letter counts: year before month and day gives a year-first
    // long date, month before day a month-first one, anything else the day-first default.
    // "yyyy-mm-dd" gives "yyyy mmmm d, dddd"; "mm/dd/yy" gives "dddd, mmmm d, yyyy".
    const qsizetype d = shortDate.indexOf(QLatin1Char('d')), m = shortDate.indexOf(QLatin1Char('m')),
                    y = shortDate.indexOf(QLatin1Char('y'));
    if (y >= 0 && y < m && y < d)
        return QStringLiteral("yyyy mmmm d, dddd");
    if (m >= 0 && m < d)
        return QStringLiteral("dddd, mmmm d, yyyy");
    return QStringLiteral("dddd, d mmmm yyyy");
}

} // namespace

FormatLocale formatLocaleFrom(const LanginfoTexts& texts)
{
    FormatLocale locale = englishFormatLocale();
    // When T_FMT is "%r", the separator is looked for in T_FMT_AMPM, the format %r stands for.
    const QString timeFormat = texts.timeFormat == QLatin1String("%r") ? texts.timeFormatAmPm : texts.timeFormat;
    // Separators are found before translation, because Translator replaces exactly that character
    // with / or :.
    locale.dateSeparator = firstLiteral(texts.dateFormat, QLatin1Char('/'));
    locale.timeSeparator = firstLiteral(timeFormat, QLatin1Char(':'));
    // An empty locale format keeps the struct's default "d/mm/yyyy".
    if (!texts.dateFormat.isEmpty())
        locale.shortDateFormat = Translator(texts, locale.dateSeparator, QLatin1Char('/')).translate(texts.dateFormat);
    // Derived from the translated short date, the locale's or the default.
    locale.longDateFormat = longDateFor(locale.shortDateFormat);
    if (!texts.timeFormat.isEmpty())
        locale.longTimeFormat = Translator(texts, locale.timeSeparator, QLatin1Char(':')).translate(texts.timeFormat);
    // Dropping the seconds with any colon before them gives the short form: "hh:nn:ss" becomes
    // "hh:nn", "h:n:s ampm" becomes "h:n ampm".
    locale.shortTimeFormat = QString(locale.longTimeFormat).remove(QRegularExpression(QStringLiteral(":?ss?")));
    // The am and pm texts are replaced as a pair: a locale that gives only one leaves the other
    // empty, and one that gives neither keeps "AM" and "PM".
    if (!texts.am.isEmpty() || !texts.pm.isEmpty()) {
        locale.timeAMString = texts.am;
        locale.timePMString = texts.pm;
    }
    for (std::size_t i = 0; i < 7; ++i) {
        if (!texts.days[i].isEmpty())
            locale.longDayNames[i] = texts.days[i];
        if (!texts.shortDays[i].isEmpty())
            locale.shortDayNames[i] = texts.shortDays[i];
    }
    for (std::size_t i = 0; i < 12; ++i) {
        if (!texts.months[i].isEmpty())
            locale.longMonthNames[i] = texts.months[i];
        if (!texts.shortMonths[i].isEmpty())
            locale.shortMonthNames[i] = texts.shortMonths[i];
    }
    // Only the first character of each separator text is kept.
    if (!texts.radix.isEmpty())
        locale.decimalSeparator = texts.radix.front();
    // A locale with no thousands separator gets a null QChar, not the default comma.
    locale.thousandSeparator = texts.thousands.isEmpty() ? QChar() : texts.thousands.front();
    return locale;
}

LinuxUserLocale::LinuxUserLocale(QByteArray localeName) : m_name(std::move(localeName)) {}

FormatLocale LinuxUserLocale::formatLocale() const
{
    // An unknown name falls back to the C locale; an empty name is passed on as is, which
    // newlocale takes as the locale the environment selects.
    locale_t loc = newlocale(LC_ALL_MASK, m_name.constData(), locale_t(nullptr));
    if (!loc)
        loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // nl_langinfo_l returns text belonging to the locale object, so each is turned into a QString
    // before freelocale below.
    auto text = [loc](nl_item item) { return QString::fromLocal8Bit(nl_langinfo_l(item, loc)); };
    LanginfoTexts t;
    t.dateFormat = text(D_FMT);
    t.timeFormat = text(T_FMT);
    t.timeFormatAmPm = text(T_FMT_AMPM);
    t.am = text(AM_STR);
    t.pm = text(PM_STR);
    // DAY_1 and ABDAY_1 are Sunday, matching the Sunday-first arrays.
    const nl_item days[] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    const nl_item shortDays[] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    const nl_item months[] = {MON_1, MON_2, MON_3, MON_4, MON_5, MON_6, MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
    const nl_item shortMonths[] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4, ABMON_5, ABMON_6,
                                   ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
    for (std::size_t i = 0; i < 7; ++i) {
        t.days[i] = text(days[i]);
        t.shortDays[i] = text(shortDays[i]);
    }
    for (std::size_t i = 0; i < 12; ++i) {
        t.months[i] = text(months[i]);
        t.shortMonths[i] = text(shortMonths[i]);
    }
    t.radix = text(RADIXCHAR);
    t.thousands = text(THOUSEP);
    freelocale(loc);
    return formatLocaleFrom(t);
}
