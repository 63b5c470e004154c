#include "gps/Decimal.h"

#include <cmath>
#include <cstdlib>
#include <locale.h>

bool isDecimal(const QString& text, QChar decimalSeparator)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpaces = [&] {
        while (i < n && text[i] == QLatin1Char(' '))
            ++i;
    };
    auto isDigit = [&](qsizetype at) { return at < n && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9'); };

    // Rebuilt in the C locale's spelling, to take its value.
    QByteArray number;
    skipSpaces();
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        number += char(text[i++].unicode());
    int digits = 0;
    for (; isDigit(i); ++i, ++digits)
        number += char(text[i].unicode());
    if (i < n && text[i] == decimalSeparator) {
        number += '.';
        for (++i; isDigit(i); ++i, ++digits)
            number += char(text[i].unicode());
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        number += 'e';
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            number += char(text[i++].unicode());
        if (!isDigit(i))
            number += '0';  // "1e" is 1
        for (; isDigit(i); ++i)
            number += char(text[i].unicode());
    }
    skipSpaces();
    if (i != n)
        return false;
    // strtod follows the process's numeric locale; the number is in the C
    // locale's spelling whatever the process's locale is.
    static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return std::isfinite(::strtod_l(number.constData(), nullptr, cLocale));
}
