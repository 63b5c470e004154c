#pragma once

#include <QString>

// Edits a database connection string: starts from the given one and returns
// the new string (with the password) when confirmed, the given one when not.
class IConnectionDialog {
public:
    virtual ~IConnectionDialog() = default;
    virtual QString edit(const QString& connectionString) = 0;
};
