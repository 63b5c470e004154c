#include "platform/linux/ui/ServerFolderChooser.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

namespace {

QString joined(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// One folder of the server at a time: its folders listed, Enter or a double
// click opens one, "Up" the one above; the path below is what "Choose" takes.
class ServerFolderDialog final : public QDialog {
public:
    ServerFolderDialog(QString server, ServerFolderChooser::ListFolders list)
        : QDialog(QApplication::activeWindow()), m_server(std::move(server)), m_list(std::move(list))
    {
        setWindowTitle(QStringLiteral("Output folder"));
        auto* layout = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        lbShown = new QLabel(this);
        lbShown->setObjectName(QStringLiteral("lbShown"));
        lbShown->setTextFormat(Qt::PlainText);
        lbShown->setWordWrap(true);
        btnUp = new QPushButton(QStringLiteral("&Up"), this);
        btnUp->setObjectName(QStringLiteral("btnUp"));
        top->addWidget(lbShown, 1);
        top->addWidget(btnUp);
        lbFolders = new QListWidget(this);
        lbFolders->setObjectName(QStringLiteral("lbFolders"));
        lbFolders->installEventFilter(this);
        lbListing = new QLabel(this);
        lbListing->setObjectName(QStringLiteral("lbListing"));
        lbListing->setTextFormat(Qt::PlainText);
        lbListing->setWordWrap(true);
        auto* folderCaption = new QLabel(QStringLiteral("&Folder (made there if it does not exist):"), this);
        ebFolder = new QLineEdit(this);
        ebFolder->setObjectName(QStringLiteral("ebFolder"));
        folderCaption->setBuddy(ebFolder);
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* choose = buttons->addButton(QStringLiteral("&Choose"), QDialogButtonBox::AcceptRole);
        choose->setDefault(true);
        buttons->addButton(QDialogButtonBox::Cancel);
        layout->addLayout(top);
        layout->addWidget(lbFolders);
        layout->addWidget(lbListing);
        layout->addWidget(folderCaption);
        layout->addWidget(ebFolder);
        layout->addWidget(buttons);
        setTabOrder(ebFolder, lbFolders);
        ebFolder->setFocus();
        resize(480, 420);

        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(btnUp, &QPushButton::clicked, this, [this] { showFolder(QFileInfo(m_shown).path()); });
        connect(lbFolders, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { showFolder(joined(m_shown, item->text())); });
        // A folder picked by key or mouse goes below; the list taking the
        // focus (and a current row with it) leaves the path as it is.
        connect(lbFolders, &QListWidget::itemSelectionChanged, this, [this] {
            if (const QList<QListWidgetItem*> picked = lbFolders->selectedItems(); !picked.isEmpty())
                ebFolder->setText(joined(m_shown, picked.front()->text()));
        });
    }

    // Lists the folder (or the nearest one above it that the server has);
    // `typed` stays in the path below, as the folder wanted.
    void showFolder(const QString& folder, const QString& typed = QString())
    {
        const SafeFile::FolderListing listing = m_list(folder);
        m_shown = listing.folder.isEmpty() ? QDir::cleanPath(folder) : listing.folder;
        lbShown->setText(QStringLiteral("Folders in %1 on %2:").arg(m_shown, m_server));
        lbFolders->clear();
        lbFolders->addItems(listing.names);
        if (listing.error != 0)
            lbListing->setText(QStringLiteral("%1 cannot be listed: %2").arg(m_shown, QString::fromLocal8Bit(std::strerror(listing.error))));
        else if (!listing.complete)
            lbListing->setText(QStringLiteral("Only %1 of its folders are listed; type the name of another.")
                                   .arg(listing.names.size()));
        else
            lbListing->setText(listing.names.isEmpty() ? QStringLiteral("%1 holds no folders.").arg(m_shown) : QString());
        btnUp->setEnabled(m_shown != QLatin1String("/"));
        ebFolder->setText(typed.isEmpty() ? m_shown : typed);
    }

    // What "Choose" takes: a full path, or a name within the folder shown.
    QString chosen() const
    {
        const QString typed = ebFolder->text().trimmed();
        return QDir::isAbsolutePath(typed) ? QDir::cleanPath(typed) : joined(m_shown, typed);
    }

    QLabel* lbShown;
    QListWidget* lbFolders;
    QLabel* lbListing;
    QLineEdit* ebFolder;
    QPushButton* btnUp;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Enter in the list opens the folder; only Enter elsewhere chooses.
        if (watched == lbFolders && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (QListWidgetItem* item = lbFolders->currentItem())
                    showFolder(joined(m_shown, item->text()));
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    QString m_server;
    ServerFolderChooser::ListFolders m_list;
    QString m_shown;
};

} // namespace

ServerFolderChooser::ServerFolderChooser(QString server, LinuxFolderChooser::CreateFolders create, ListFolders list)
    : m_server(std::move(server)), m_create(std::move(create)), m_list(std::move(list))
{
}

std::optional<ChosenFolder> ServerFolderChooser::chooseFolder(const QString& near, const QString& fallback)
{
    ServerFolderDialog dialog(m_server, m_list);
    // A folder stored for another system (C:\Data) is no folder of the server.
    const QString start = QDir::cleanPath(QDir::isAbsolutePath(near) ? near : fallback);
    dialog.showFolder(start, QDir::isAbsolutePath(start) ? start : QString());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    ChosenFolder chosen;
    chosen.folder = dialog.chosen();
    chosen.problem = LinuxFolderChooser::whyNotCreated(m_create(chosen.folder));
    return chosen;
}
