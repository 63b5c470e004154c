#pragma once

#include <QString>
#include <optional>

// The machine-wide folder for data that all users share, or in per-user mode
// the account's own. Empty when the system cannot tell where it is.
class IAppDataFolder {
public:
    virtual ~IAppDataFolder() = default;
    virtual std::optional<QString> commonAppDataFolder() = 0;

    // Per-user mode: the folder is the account's alone, and so is the service.
    virtual bool perUser() const { return false; }
    // Whether the installation's accounts exist, so that a folder created now
    // can be given to the administrators' group.
    virtual bool groupExists(const QString& group) const = 0;

    // The output folder until the user chooses one: a folder the service may write.
    virtual QString defaultOutputFolder() const = 0;
    // What the "File" page says about output folders on other machines.
    virtual QString networkFolderNote() const = 0;
};
