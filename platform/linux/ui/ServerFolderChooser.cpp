#include "platform/linux/ui/ServerFolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>

ServerFolderChooser::ServerFolderChooser(QString server, LinuxFolderChooser::CreateFolders create)
    : m_server(std::move(server)), m_create(std::move(create))
{
}

std::optional<ChosenFolder> ServerFolderChooser::chooseFolder(const QString& near, const QString& fallback)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Output folder"));
    dialog.setLabelText(QStringLiteral("Output folder on %1 (made there if it does not exist):").arg(m_server));
    dialog.setTextValue(near.isEmpty() ? fallback : near);
    dialog.setOkButtonText(QStringLiteral("&Choose"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    ChosenFolder chosen;
    chosen.folder = QDir::cleanPath(dialog.textValue().trimmed());
    if (!QDir::isAbsolutePath(chosen.folder)) {
        chosen.problem = QStringLiteral("is not a full path on %1").arg(m_server);
        return chosen;
    }
    chosen.problem = LinuxFolderChooser::whyNotCreated(m_create(chosen.folder));
    return chosen;
}
