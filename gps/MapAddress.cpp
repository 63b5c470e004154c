/*
 * Builds the web map's address for a latitude and longitude, percent-encoding each value so that
 * it stays inside the query's q parameter.
 */
#include "gps/MapAddress.h"

#include "text/TextUtil.h"

namespace {

QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(trimmedOfControls(value)));
}

} // namespace

QUrl mapAddress(const QString& latitude, const QString& longitude)
{
    return QUrl(QStringLiteral("https://maps.google.com/maps?f=q&source=s_q&hl=en&geocode=&q=") + encoded(latitude)
                    + QLatin1Char(',') + encoded(longitude) + QStringLiteral("&ie=UTF8&z=16"),
                QUrl::StrictMode);
}
