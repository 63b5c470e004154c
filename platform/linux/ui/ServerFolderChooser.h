#pragma once

#include "platform/SafeFile.h"
#include "platform/linux/ui/LinuxFolderChooser.h"

// The output folder on another machine, browsed through `list` (a listing
// made there: this machine's folder dialogs would show this machine's
// folders), typed as a path there or as a new name in the folder shown, and
// created there if it does not exist, by `create`.
class ServerFolderChooser final : public IFolderChooser {
public:
    using ListFolders = std::function<SafeFile::FolderListing(const QString& near)>;
    ServerFolderChooser(QString server, LinuxFolderChooser::CreateFolders create, ListFolders list);
    std::optional<ChosenFolder> chooseFolder(const QString& near, const QString& fallback) override;

private:
    QString m_server;
    LinuxFolderChooser::CreateFolders m_create;
    ListFolders m_list;
};
