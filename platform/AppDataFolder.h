#pragma once

#include <QString>
#include <optional>

// The machine-wide folder for data that all users share. Empty when the
// system cannot tell where it is.
class IAppDataFolder {
public:
    virtual ~IAppDataFolder() = default;
    virtual std::optional<QString> commonAppDataFolder() = 0;
};
