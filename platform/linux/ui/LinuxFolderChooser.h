#pragma once

#include "platform/FolderChooser.h"

#include <QDBusConnection>
#include <functional>

// The desktop's own folder dialog through the XDG desktop portal where the
// session offers one, else Qt's folder dialog, which takes a typed name of a
// folder yet to be made. Either way a chosen folder that does not exist is
// created, nested ones too; one that cannot be is still taken, with the reason.
class LinuxFolderChooser final : public IFolderChooser {
public:
    // Makes a folder and those above it: 0, or the system's error.
    using CreateFolders = std::function<int(const QString& path)>;
    // `portalBus`: where to look for the portal (the session bus; a test's own bus).
    // `create`: how a chosen folder is made (by default here, step by step, no link followed).
    explicit LinuxFolderChooser(QDBusConnection portalBus = QDBusConnection::sessionBus(), CreateFolders create = {});
    std::optional<ChosenFolder> chooseFolder(const QString& near, const QString& fallback) override;

    // The folder at or above `path` that exists, for a path of this system
    // (one of another, such as C:\Data, has none); empty when there is none.
    static QString nearestExisting(const QString& path);
    // Creates the folder and those above it; empty, or why it could not.
    QString createFolder(const QString& path) const;
    // What the chooser says of a folder that could not be made (empty for 0).
    static QString whyNotCreated(int error);

private:
    bool portalOffered() const;
    std::optional<QString> portalChoose(const QString& start);

    QDBusConnection m_bus;
    CreateFolders m_create;
};
