/*
 * Trims every character at or below the blank from both ends; text made only of such characters
 * becomes empty.
 */
#include "formats/TextUtil.h"

QString trimmedOfControls(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] <= QLatin1Char(' '))
        ++begin;
    // The second scan stops at begin so the two scans never cross; "\t ab\n" gives "ab".
    while (end > begin && text[end - 1] <= QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}
