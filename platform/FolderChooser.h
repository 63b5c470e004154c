#pragma once

#include <QString>
#include <optional>

// A folder the user chose; `problem` says why it is not there, when the
// chooser could not create it (it is taken all the same).
struct ChosenFolder {
    QString folder;
    QString problem;  // e.g. "does not exist and could not be created: Permission denied"
};

// A modal folder chooser that lets the user name a folder that does not exist
// yet (nested ones too) and creates it once confirmed. It opens at the
// nearest existing folder at or above `near`, else at `fallback` (or the
// nearest one above it); nothing is preselected. Empty when the user cancels.
class IFolderChooser {
public:
    virtual ~IFolderChooser() = default;
    virtual std::optional<ChosenFolder> chooseFolder(const QString& near, const QString& fallback) = 0;
};
