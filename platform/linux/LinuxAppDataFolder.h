#pragma once

#include "platform/AppDataFolder.h"

// Machine-wide state lives under /var/lib on Linux.
class LinuxAppDataFolder final : public IAppDataFolder {
public:
    std::optional<QString> commonAppDataFolder() override;
    QString defaultOutputFolder() const override;
    QString networkFolderNote() const override;
};
