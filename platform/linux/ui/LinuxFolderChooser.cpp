#include "platform/linux/ui/LinuxFolderChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Qt's folder dialog answers "Directory not found" to a folder that does not
// exist yet; this one creates the folder first, so that confirming a new
// name (or a path of new folders) makes it and takes it.
class CreatingFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        for (const QString& folder : selectedFiles())
            if (!QFileInfo(folder).exists())
                QDir().mkpath(folder);  // a folder that cannot be made is still taken, as typed
        QFileDialog::accept();
    }
};

QString nearestExisting(QString folder)
{
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

} // namespace

std::optional<QString> LinuxFolderChooser::chooseFolder(const QString& near)
{
    CreatingFolderDialog dialog(QApplication::activeWindow(), QStringLiteral("Output folder"));
    dialog.setObjectName(QStringLiteral("FolderChooser"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::DontUseNativeDialog);  // the one that can create folders everywhere
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Choose"));
    const QString start = nearestExisting(QDir::fromNativeSeparators(near));
    dialog.setDirectory(start.isEmpty() ? QDir::homePath() : start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString folder = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    QDir().mkpath(folder);
    return folder;
}
