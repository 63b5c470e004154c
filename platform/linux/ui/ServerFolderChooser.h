#pragma once

#include "platform/linux/ui/LinuxFolderChooser.h"

// The output folder on another machine: typed as a path of that machine
// (this machine's folder dialogs would show this machine's folders) and
// created there if it does not exist, by `create`.
class ServerFolderChooser final : public IFolderChooser {
public:
    ServerFolderChooser(QString server, LinuxFolderChooser::CreateFolders create);
    std::optional<ChosenFolder> chooseFolder(const QString& near, const QString& fallback) override;

private:
    QString m_server;
    LinuxFolderChooser::CreateFolders m_create;
};
