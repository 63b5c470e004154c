#pragma once

#include <QString>

// Whether the program may write the file at path: an existing regular file
// with a write permission bit, or a new file in a folder with one. A missing
// write bit counts as read-only even for root, as a read-only attribute does
// for everybody elsewhere.
bool mayWriteFile(const QString& path);
