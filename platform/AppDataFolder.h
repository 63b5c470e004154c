#pragma once

#include <QString>
#include <optional>

// The machine-wide folder for data that all users share. Empty when the
// system cannot tell where it is.
class IAppDataFolder {
public:
    virtual ~IAppDataFolder() = default;
    virtual std::optional<QString> commonAppDataFolder() = 0;

    // The output folder until the user chooses one: a folder the service may write.
    virtual QString defaultOutputFolder() const = 0;
    // What the "File" page says about output folders on other machines.
    virtual QString networkFolderNote() const = 0;
};
