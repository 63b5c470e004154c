#include "platform/linux/ui/LinuxFolderChooser.h"

#include "platform/SafeFile.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QUrl>
#include <QWindow>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kFileChooser = QStringLiteral("org.freedesktop.portal.FileChooser");
constexpr int kPortalCallTimeout = 3000;  // ms; the dialog itself waits on the user

// Qt's folder dialog greys "Choose" for a typed name that does not exist and
// answers "Directory not found" to it. This one keeps "Choose" usable for a
// new name, creates the folder on confirming, and takes a folder that cannot
// be created all the same, noting why.
class CreatingFolderDialog : public QFileDialog {
public:
    CreatingFolderDialog(QWidget* parent, const QString& caption, const LinuxFolderChooser& chooser)
        : QFileDialog(parent, caption), m_chooser(chooser)
    {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
        setOption(QFileDialog::DontUseNativeDialog);
        setLabelText(QFileDialog::Accept, QStringLiteral("&Choose"));
        m_name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            m_choose = buttons->button(QDialogButtonBox::Open);
        if (m_choose)
            m_choose->installEventFilter(this);
        // After Qt's own reaction to the typed name, which may leave it greyed.
        if (m_name)
            connect(m_name, &QLineEdit::textChanged, this, [this] {
                if (m_choose && !m_choose->isEnabled() && namesNewFolder())
                    m_choose->setEnabled(true);
            });
    }

    QString problem;
    // The folder chosen: a typed new one, else what the dialog selected.
    QString chosen() const { return m_created.isEmpty() ? selectedFiles().value(0) : m_created; }

protected:
    void accept() override
    {
        // A typed new folder (a path of them too) wins over the view's
        // selection, which may still hold an entry the typing passed through.
        const QString typed = typedPath();
        if (!typed.isEmpty() && !QFileInfo(typed).exists()) {
            m_created = typed;
            problem = m_chooser.createFolder(typed);
            QDialog::accept();  // taken even when it could not be created; the page shows why
            return;
        }
        QFileDialog::accept();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt disables "Choose" whenever the typed name is not an existing
        // folder; a new one is what this dialog is for.
        if (watched == m_choose && event->type() == QEvent::EnabledChange && !m_choose->isEnabled() && namesNewFolder())
            m_choose->setEnabled(true);
        return QFileDialog::eventFilter(watched, event);
    }

private:
    QString typedPath() const
    {
        const QString typed = m_name ? m_name->text().trimmed() : QString();
        if (typed.isEmpty())
            return {};
        return QDir::cleanPath(QDir::isAbsolutePath(typed) ? typed : directory().absoluteFilePath(typed));
    }
    bool namesNewFolder() const
    {
        const QString path = typedPath();
        return !path.isEmpty() && !QFileInfo(path).exists();
    }

    const LinuxFolderChooser& m_chooser;
    QString m_created;
    QLineEdit* m_name = nullptr;
    QPushButton* m_choose = nullptr;
};

// Takes the portal's one answer to a request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<QString> folder;

signals:
    void answered();

public slots:
    void take(uint result, const QVariantMap& results)
    {
        done = true;
        const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
        if (result == 0 && !uris.isEmpty() && QUrl(uris.first()).isLocalFile())  // 0: chosen; 1 cancelled; 2 failed
            folder = QUrl(uris.first()).toLocalFile();
        emit answered();
    }
};

QString windowHandle()
{
    QWidget* window = QApplication::activeWindow();
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};  // on Wayland the portal would need an exported handle; unparented it still works
    return QStringLiteral("x11:%1").arg(window->winId(), 0, 16);
}

} // namespace

LinuxFolderChooser::LinuxFolderChooser(QDBusConnection portalBus, CreateFolders create)
    : m_bus(std::move(portalBus)), m_create(create ? std::move(create) : CreateFolders(&SafeFile::createFolders))
{
}

QString LinuxFolderChooser::nearestExisting(const QString& path)
{
    // A path written on Windows names nothing here; its backslashes are separators all the same.
    QString folder = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    if (!QDir::isAbsolutePath(folder))
        return {};
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            return {};
        folder = parent;
    }
    return folder;
}

QString LinuxFolderChooser::createFolder(const QString& path) const
{
    // Step by step, never through a link planted in a shared folder, with the
    // system's own reason where a step fails.
    return whyNotCreated(m_create(path));
}

QString LinuxFolderChooser::whyNotCreated(int error)
{
    if (error == ELOOP)
        return QStringLiteral("does not exist and could not be created: a link on the way, in a folder others may "
                              "write, is never followed");
    if (error != 0)
        return QStringLiteral("does not exist and could not be created: ") + QString::fromLocal8Bit(std::strerror(error));
    return {};
}

bool LinuxFolderChooser::portalOffered() const
{
    if (!m_bus.isConnected())
        return false;
    // Asking for the interface's version starts the portal if it is not running yet.
    QDBusMessage ask = QDBusMessage::createMethodCall(kPortal, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << kFileChooser << QStringLiteral("version");
    const QDBusReply<QDBusVariant> version = m_bus.call(ask, QDBus::Block, kPortalCallTimeout);
    return version.isValid() && version.value().variant().toUInt() >= 3;  // 3: folders can be chosen
}

std::optional<QString> LinuxFolderChooser::portalChoose(const QString& start)
{
    // The answer comes as a signal on a request object whose path the caller
    // knows beforehand: listen first, then ask.
    const QString token = QStringLiteral("telvara%1").arg(QRandomGenerator::global()->generate());
    const QString sender = m_bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString request = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;

    PortalResponse response;
    QEventLoop loop;
    QObject::connect(&response, &PortalResponse::answered, &loop, &QEventLoop::quit);
    m_bus.connect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                  &response, SLOT(take(uint, QVariantMap)));

    QDBusMessage ask = QDBusMessage::createMethodCall(kPortal, kPortalPath, kFileChooser, QStringLiteral("OpenFile"));
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("modal"), true},
                        {QStringLiteral("directory"), true},
                        {QStringLiteral("accept_label"), QStringLiteral("_Choose")}};
    if (!start.isEmpty())
        options.insert(QStringLiteral("current_folder"), QFile::encodeName(start) + '\0');
    ask << windowHandle() << QStringLiteral("Output folder") << options;
    const QDBusReply<QDBusObjectPath> handle = m_bus.call(ask, QDBus::Block, kPortalCallTimeout);
    if (!handle.isValid()) {
        m_bus.disconnect(kPortal, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                         &response, SLOT(take(uint, QVariantMap)));
        return std::nullopt;
    }
    // An older portal may answer on another path than the one asked for.
    if (handle.value().path() != request) {
        m_bus.connect(kPortal, handle.value().path(), QStringLiteral("org.freedesktop.portal.Request"),
                      QStringLiteral("Response"), &response, SLOT(take(uint, QVariantMap)));
    }
    // The window paints meanwhile; the user's input goes to the portal's dialog.
    if (!response.done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return response.folder;
}

std::optional<ChosenFolder> LinuxFolderChooser::chooseFolder(const QString& near, const QString& fallback)
{
    QString start = nearestExisting(near);
    if (start.isEmpty())
        start = nearestExisting(fallback);
    if (start.isEmpty())
        start = QDir::homePath();

    ChosenFolder chosen;
    if (portalOffered()) {
        const std::optional<QString> folder = portalChoose(start);
        if (!folder)
            return std::nullopt;
        chosen.folder = *folder;
        if (!QFileInfo(chosen.folder).isDir())
            chosen.problem = createFolder(chosen.folder);
    } else {
        CreatingFolderDialog dialog(QApplication::activeWindow(), QStringLiteral("Output folder"), *this);
        dialog.setObjectName(QStringLiteral("FolderChooser"));
        dialog.setDirectory(start);
        if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
            return std::nullopt;
        chosen.folder = dialog.chosen();
        chosen.problem = dialog.problem;
    }
    chosen.folder = QDir::toNativeSeparators(QDir::cleanPath(chosen.folder));
    return chosen;
}

#include "LinuxFolderChooser.moc"
