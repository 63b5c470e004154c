#pragma once

#include <QChar>
#include <QString>

// Whether text is a decimal as the classic runtime's text-to-float
// conversion takes it: spaces around it (no other blanks), an optional sign,
// digits with at most one decimal separator (the locale's), an optional
// exponent whose digits may be absent ("1e" passes), at least one digit
// before the exponent. No thousands separator, no inf or nan; a value beyond
// the range of a double fails, one that underflows to 0 passes.
bool isDecimal(const QString& text, QChar decimalSeparator);
