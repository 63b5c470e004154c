#pragma once

#include <QDate>
#include <QTime>

// The instants that the format previews show.
namespace SampleInstants {

inline const QDate Date{2009, 8, 22};
inline const QTime LateTime{23, 55, 0, 0};       // the date and SQL previews
inline const QTime AfternoonTime{13, 34, 12, 0};  // the time previews

} // namespace SampleInstants
