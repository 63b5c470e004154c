#pragma once

#include "platform/FolderChooser.h"

// Qt's own folder dialog: it offers "Create New Folder" and takes a typed
// name of a folder that is yet to be made, which is then created.
class LinuxFolderChooser final : public IFolderChooser {
public:
    std::optional<QString> chooseFolder(const QString& near) override;
};
