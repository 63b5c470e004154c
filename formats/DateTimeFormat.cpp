/*
 * Renders a format string by walking it token by token into m_out. Each token consumes its run of
 * characters from a Scan; tokens that insert one of the locale's formats call append again, and
 * m_level counts that nesting. Every append has its own Scan, so the twelve-hour flag and the last
 * letter seen never carry into or out of a nested locale format. FormatDateTime builds a new
 * Formatter for each call, so no output or state is shared between calls.
 */
#include "formats/DateTimeFormat.h"

namespace {

class Formatter {
public:
    Formatter(const QDate& date, const QTime& time, const FormatLocale& locale)
        : m_date(date), m_time(time), m_locale(locale)
    {
    }

    QString render(const QString& format)
    {
        // An empty format behaves exactly like "c".
        append(format.isEmpty() ? QStringLiteral("c") : format);
        return m_out;
    }

private:
    // The locale's own formats nest one level deep; deeper ones print nothing.
    static constexpr int MaxLevel = 2;

    void append(const QString& format)
    {
        // The top-level format runs at level 1 and a locale format inserted by it at level 2; a
        // token inside that one asking for a further format would start level 3 and is dropped.
        // For example, render("c") renders the short date format at level 2, and a "c" inside it
        // prints nothing.
        if (m_level >= MaxLevel)
            return;
        ++m_level;
        Scan scan{format};
        while (scan.pos < format.size())
            token(scan);
        --m_level;
    }

    struct Scan {
        const QString& format;
        qsizetype pos = 0;
        QChar lastToken = QLatin1Char(' ');
        bool twelveHour = false;
    };

    static bool startsWith(const Scan& s, qsizetype at, const char* text)
    {
        return s.format.mid(at, qsizetype(qstrlen(text))).compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    }

    // The length of the run of `c` starting at the scan position, consumed.
    static int run(Scan& s, QChar c)
    {
        // The count starts at 1 because token has already consumed the first character: with
        // "yyyy" at 0, pos is 1 on entry, three more y follow, and the result is 4.
        int count = 1;
        while (s.pos < s.format.size() && s.format[s.pos] == c) {
            ++s.pos;
            ++count;
        }
        return count;
    }

    // Pads to at least the given digits and never cuts: minute 5 with 2 digits gives "05".
    void number(int value, int digits) { m_out += QString::number(value).rightJustified(digits, QLatin1Char('0')); }

    // Qt numbers Monday 1 through Sunday 7; modulo 7 turns Sunday into 0, so the name tables are
    // indexed from Sunday.
    int dayOfWeek() const { return m_date.dayOfWeek() % 7; }  // Sunday 0

    void token(Scan& s)
    {
        const QChar starter = s.format[s.pos++];
        QChar token = starter.toUpper();
        // lastToken changes only on ASCII letters, so in "hh:mm" the colon leaves it at H and the
        // m becomes minutes.
        if (token >= QLatin1Char('A') && token <= QLatin1Char('Z') && starter.unicode() < 128) {
            if (token == QLatin1Char('M') && s.lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            s.lastToken = token;
        } else if (starter.unicode() >= 128) {
            // A null token falls to the default case, which copies the character unchanged.
            token = QChar();  // a non-ASCII letter is no specifier
        }
        switch (token.unicode()) {
        case 'Y': year(s, starter); break;
        case 'G': run(s, starter); break;  // the Gregorian calendar has no era name
        case 'E': eraYear(s, starter); break;
        case 'M': month(s, starter); break;
        case 'D': day(s, starter); break;
        case 'H': hour(s, starter); break;
        // Runs longer than two still pad to two digits: "nnn" prints 05, not 005.
        case 'N': number(m_time.minute(), qMin(run(s, starter), 2)); break;
        case 'S': number(m_time.second(), qMin(run(s, starter), 2)); break;
        case 'Z': number(m_time.msec(), qMin(run(s, starter), 3)); break;
        case 'T': append(run(s, starter) == 1 ? m_locale.shortTimeFormat : m_locale.longTimeFormat); break;
        case 'A': marker(s, starter); break;
        case 'C': dateAndTime(s, starter); break;
        case '/': m_out += m_locale.dateSeparator; break;
        case ':': m_out += m_locale.timeSeparator; break;
        case '\'':
        case '"': quoted(s, starter); break;
        default: m_out += starter; break;
        }
    }

    // The year within the era, which in the Gregorian calendar is the year:
    // e without a leading zero, ee two digits, more four.
    void eraYear(Scan& s, QChar starter)
    {
        // One e prints without padding (2009 gives 9), two pad to two digits (09), and more print
        // all four digits.
        const int count = run(s, starter);
        if (count <= 2)
            number(m_date.year() % 100, count);
        else
            number(m_date.year(), 4);
    }

    void year(Scan& s, QChar starter)
    {
        if (run(s, starter) <= 2)
            number(m_date.year() % 100, 2);
        else
            number(m_date.year(), 4);
    }

    void month(Scan& s, QChar starter)
    {
        const int count = run(s, starter);
        // Runs of one or two pad the month number to that width; three picks the short name, four
        // or more the long one, indexed by month minus one.
        if (count <= 2)
            number(m_date.month(), count);
        else
            m_out += (count == 3 ? m_locale.shortMonthNames : m_locale.longMonthNames)[std::size_t(m_date.month() - 1)];
    }

    void day(Scan& s, QChar starter)
    {
        switch (const int count = run(s, starter)) {
        case 1:
        case 2: number(m_date.day(), count); break;
        case 3: m_out += m_locale.shortDayNames[std::size_t(dayOfWeek())]; break;
        case 4: m_out += m_locale.longDayNames[std::size_t(dayOfWeek())]; break;
        case 5: append(m_locale.shortDateFormat); break;
        default: append(m_locale.longDateFormat); break;
        }
    }

    // An hour is 12-hour when an am/pm marker comes before the next hour
    // token (outside quotes), or once a marker has been seen.
    void hour(Scan& s, QChar starter)
    {
        // Looks ahead from the run's end: any a or A outside quotes stops the search, but only one
        // that begins a marker sets twelve-hour; an h stops it too. "h a" therefore stays 24-hour,
        // and once set, the flag stays on for the rest of this Scan.
        const int count = qMin(run(s, starter), 2);
        bool quoted = false;
        for (qsizetype p = s.pos; p < s.format.size(); ++p) {
            const QChar c = s.format[p];
            if ((c == QLatin1Char('a') || c == QLatin1Char('A')) && !quoted) {
                if (startsWith(s, p, "am/pm") || startsWith(s, p, "a/p") || startsWith(s, p, "ampm"))
                    s.twelveHour = true;
                break;
            }
            if (c == QLatin1Char('h') || c == QLatin1Char('H'))
                break;
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quoted = !quoted;
        }
        int h = m_time.hour();
        if (s.twelveHour)
            h = h == 0 ? 12 : h > 12 ? h - 12 : h;
        number(h, count);
    }

    void marker(Scan& s, QChar starter)
    {
        // token has already consumed the a, so the comparison starts one character back.
        const qsizetype at = s.pos - 1;
        const bool pm = m_time.hour() >= 12;
        if (startsWith(s, at, "am/pm")) {
            // The half is copied from the format itself, so its letter case is kept: "AM/PM" at
            // 15:00 prints "PM".
            m_out += s.format.mid(at + (pm ? 3 : 0), 2);
            s.pos = at + 5;
            s.twelveHour = true;
        } else if (startsWith(s, at, "a/p")) {
            m_out += s.format.mid(at + (pm ? 2 : 0), 1);
            s.pos = at + 3;
            s.twelveHour = true;
        } else if (startsWith(s, at, "ampm")) {
            m_out += pm ? m_locale.timePMString : m_locale.timeAMString;
            s.pos = at + 4;
            s.twelveHour = true;
        } else if (startsWith(s, at, "aaaa")) {
            m_out += m_locale.longDayNames[std::size_t(dayOfWeek())];
            s.pos = at + 4;
        } else if (startsWith(s, at, "aaa")) {
            m_out += m_locale.shortDayNames[std::size_t(dayOfWeek())];
            s.pos = at + 3;
        } else {
            m_out += starter;
        }
    }

    void dateAndTime(Scan& s, QChar starter)
    {
        run(s, starter);
        append(m_locale.shortDateFormat);
        // Milliseconds are ignored: only an exact 00:00:00 drops the time part.
        if (m_time.hour() != 0 || m_time.minute() != 0 || m_time.second() != 0) {
            m_out += QLatin1Char(' ');
            append(m_locale.longTimeFormat);
        }
    }

    void quoted(Scan& s, QChar quote)
    {
        // No escape for a doubled quote: "''" simply prints nothing, and an unclosed quote copies
        // to the end.
        const qsizetype close = s.format.indexOf(quote, s.pos);
        const qsizetype end = close < 0 ? s.format.size() : close;
        m_out += s.format.mid(s.pos, end - s.pos);
        s.pos = close < 0 ? end : close + 1;
    }

    const QDate m_date;
    const QTime m_time;
    const FormatLocale& m_locale;
    QString m_out;
    int m_level = 0;
};

} // namespace

QString FormatDateTime(const QString& format, const QDate& date, const QTime& time, const FormatLocale& locale)
{
    return Formatter(date, time, locale).render(format);
}
