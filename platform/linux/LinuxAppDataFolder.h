#pragma once

#include "platform/AppDataFolder.h"

// Machine-wide state lives under /var/lib on Linux, an account's own under
// ~/.local/share; the caller names the folder and the output folder inside
// the product's folder, so that the window and the collector take both from
// one agreement.
class LinuxAppDataFolder final : public IAppDataFolder {
public:
    LinuxAppDataFolder(QString commonFolder, QString defaultOutputFolder, bool perUser = false)
        : m_commonFolder(std::move(commonFolder)), m_defaultOutputFolder(std::move(defaultOutputFolder)),
          m_perUser(perUser)
    {
    }
    std::optional<QString> commonAppDataFolder() override { return m_commonFolder; }
    bool perUser() const override { return m_perUser; }
    bool groupExists(const QString& group) const override;
    QString defaultOutputFolder() const override { return m_defaultOutputFolder; }
    QString networkFolderNote() const override;

private:
    QString m_commonFolder;
    QString m_defaultOutputFolder;
    bool m_perUser;
};
