#pragma once

#include <QUrl>

// The web map's address of a target: the values go in as typed, blanks
// around them removed, but percent-encoded, so that a value can never carry
// anything beyond its place in the query.
QUrl mapAddress(const QString& latitude, const QString& longitude);
