#pragma once

#include "mail/MapiDefs.h"

#include <QString>

// The symbolic name of a result code in the named table ("MAPIErrors" is the
// only one): the first entry with the code, else "$" and eight hexadecimal
// digits. Any other table name gives an empty text.
QString LookupCodeName(const QString& table, Mapi::HRESULT code);

// How many entries MAPIErrors holds.
int mapiErrorCount();
