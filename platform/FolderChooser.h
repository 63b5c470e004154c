#pragma once

#include <QString>
#include <optional>

// A modal folder chooser that lets the user name a folder that does not exist
// yet and creates it once confirmed. Empty when the user cancels.
class IFolderChooser {
public:
    virtual ~IFolderChooser() = default;
    virtual std::optional<QString> chooseFolder() = 0;
};
