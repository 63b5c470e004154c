#pragma once

#include <QString>
#include <optional>

// A modal folder chooser that lets the user name a folder that does not exist
// yet (nested ones too) and creates it once confirmed. It opens showing
// `near`, or the nearest folder above it that exists; nothing is preselected.
// Empty when the user cancels.
class IFolderChooser {
public:
    virtual ~IFolderChooser() = default;
    virtual std::optional<QString> chooseFolder(const QString& near) = 0;
};
