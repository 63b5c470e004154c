#pragma once

#include <QString>

// Facts about the running program's own file.
class IProgramFile {
public:
    virtual ~IProgramFile() = default;
    // The file's name without its folder, e.g. "telvara-admin".
    virtual QString fileName() const = 0;
    // The four-part file version ("1.0.0.0"), or empty when the file carries none.
    virtual QString versionText() const = 0;
};

// The application's title: the program file's name up to its first dot,
// every letter after the first in lower case.
QString applicationTitleFor(const QString& programFileName);
