#include "platform/linux/ui/LinuxFolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

std::optional<QString> LinuxFolderChooser::chooseFolder()
{
    QFileDialog dialog(QApplication::activeWindow(), QStringLiteral("Output folder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the one that can create folders everywhere
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    QDir().mkpath(folder);  // a folder that cannot be made is still taken, as typed
    return folder;
}
