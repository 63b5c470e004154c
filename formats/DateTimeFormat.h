#pragma once

#include "platform/UserLocale.h"

#include <QDate>
#include <QString>
#include <QTime>

// Renders a date and time in the date-time format language of the classic
// Object Pascal runtime, the language in which the collector service writes
// its dates and times:
//  - A letter starts a token as long as the run of that same character (case
//    counts for the run, not for the meaning). Anything that is no specifier
//    is copied as it stands.
//  - d dd ddd dddd ddddd dddddd+: day, two digits, short and long day name,
//    the short and the long date format. m mm mmm mmmm+: month likewise; an m
//    right after an hour token is minutes. y yy: two-digit year, yyy+: four.
//    h n s (runs longer than two count as two), z zz zzz+ milliseconds.
//    t: short time format, tt+: long time format. c: short date format, then
//    a blank and the long time format unless the time is 00:00:00.
//  - am/pm and a/p print the matching half as written; ampm the locale's
//    text; any of them makes the hours 12-hour (an h looks ahead for them).
//    aaa and aaaa are the short and long day names; another a is copied.
//  - g (the era's name) prints nothing: the Gregorian calendar names no era.
//    e is the year within the era, the year itself: e without a leading
//    zero (2009: 9), ee two digits (09), eee and more four.
//  - / and : are the locale's date and time separators; '...' and "..." are
//    copied without the quotes (an open quote runs to the end).
//  - The locale's formats that c, ddddd, dddddd, t and tt insert are rendered
//    by the same rules one level deep only: inside them those tokens print nothing.
//  - An empty format renders as c.
QString FormatDateTime(const QString& format, const QDate& date, const QTime& time, const FormatLocale& locale);
