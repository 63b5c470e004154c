/*
 * Builds a FormatLocale whose month and day names are English, January and Sunday first as the
 * arrays expect; every other field keeps the struct's default.
 */
#include "platform/UserLocale.h"

FormatLocale englishFormatLocale()
{
    FormatLocale l;
    l.shortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    l.longMonthNames = {"January", "February", "March", "April", "May", "June", "July", "August", "September",
                        "October", "November", "December"};
    l.shortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    l.longDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    return l;
}
