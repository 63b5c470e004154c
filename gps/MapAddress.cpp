#include "gps/MapAddress.h"

namespace {

// Trimmed as the classic runtime trims: every character up to the blank.
QString trimmedLikeTrim(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] <= QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] <= QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(trimmedLikeTrim(value)));
}

} // namespace

QUrl mapAddress(const QString& latitude, const QString& longitude)
{
    return QUrl(QStringLiteral("http://maps.google.com/maps?f=q&source=s_q&hl=en&geocode=&q=") + encoded(latitude)
                    + QLatin1Char(',') + encoded(longitude) + QStringLiteral("&ie=UTF8&z=16"),
                QUrl::StrictMode);
}
