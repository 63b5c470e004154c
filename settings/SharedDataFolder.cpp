#include "settings/SharedDataFolder.h"

#include "platform/AppDataFolder.h"
#include "platform/MessageBoxes.h"
#include "platform/SafeFile.h"
#include "service/ServiceContract.h"

#include <QFileInfo>
#include <cerrno>

namespace {

const QString kNoBaseFolder = QStringLiteral(
    "Failed to find the windows shared data path. Please check system access rights and restart application.");

QString companyFolder(const QString& base)
{
    return base + QLatin1Char('/') + QLatin1String(ServiceContract::CompanyFolder) + QLatin1Char('/');
}

} // namespace

QString SharedDataFolder::productFolder(const QString& base)
{
    return companyFolder(base) + QLatin1String(ServiceContract::ProductFolder) + QLatin1Char('/');
}

namespace {

// A plain file of the folder's name does not count.
bool folderExists(const QString& path) { return QFileInfo(path).isDir(); }

// A folder this window creates gets the installation's own mode and group,
// never what the umask leaves. `why` gets the system's reason and the folder.
bool ensureFolder(const QString& path, unsigned mode, const QString& group, QString& why)
{
    if (folderExists(path) || SafeFile::createFolder(path, mode, group))
        return true;
    why = systemReason(errno, path);
    return false;
}

} // namespace

QString SharedDataFolder::setUpMissing(const QString& folder)
{
    const QString group = QLatin1String(ServiceContract::AdminGroup);
    return QStringLiteral(
               "The package's set-up is missing: there is no group \"%1\" on this computer, so %2 would not belong "
               "to its administrators and is not created.\n\n"
               "Install the telvara package, or run as root, in the source tree:\n"
               "    systemd-sysusers collector/telvara.sysusers\n"
               "    systemd-tmpfiles --create collector/telvara.tmpfiles\n\n"
               "To keep settings of your own instead, start telvara-admin --%3.")
        .arg(group, folder, QLatin1String(ServiceContract::PerUserOption));
}

SharedDataFolder::SharedDataFolder(IAppDataFolder& appData, MessageBoxes& boxes)
    : m_appData(appData), m_boxes(boxes)
{
}

bool SharedDataFolder::find(QString& dataPath)
{
    const auto base = m_appData.commonAppDataFolder();
    if (!base) {
        m_boxes.error(kNoBaseFolder);
        dataPath.clear();
        return false;
    }
    bool found = true;
    dataPath = companyFolder(*base);
    if (!folderExists(dataPath)) {
        dataPath.clear();
        found = false;
    }
    dataPath = productFolder(*base);
    if (!folderExists(dataPath)) {
        dataPath.clear();
        found = false;
    }
    return found;
}

bool SharedDataFolder::create(QString& dataPath)
{
    const auto base = m_appData.commonAppDataFolder();
    if (!base) {
        m_boxes.plain(kNoBaseFolder);
        dataPath.clear();
        return false;
    }
    // Per-user mode: the account's own folders, for nobody else. Machine-wide:
    // the administrators' group gets the product folder, so without that
    // group (the package was never installed) nothing is created, rather than
    // a folder that belongs to the wrong group.
    const bool perUser = m_appData.perUser();
    const QString group = perUser ? QString() : QLatin1String(ServiceContract::AdminGroup);
    if (!perUser && !m_appData.groupExists(group) && !folderExists(productFolder(*base))) {
        m_boxes.error(setUpMissing(productFolder(*base)));
        dataPath.clear();
        return false;
    }
    QString why;
    // The account's data folder itself may not exist yet on a new account;
    // made as the base directory rules ask, for the account alone.
    if (perUser) {
        QString step;
        for (const QString& part : base->split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            step += QLatin1Char('/') + part;
            if (!ensureFolder(step, ServiceContract::UserFolderMode, QString(), why))
                break;
        }
    }
    dataPath = companyFolder(*base);
    if (!ensureFolder(dataPath, perUser ? ServiceContract::UserFolderMode : ServiceContract::CompanyFolderMode,
                      QString(), why)) {
        m_boxes.error(withReason(QStringLiteral("Failed to create company folder in the 'all users' folder, using ") + dataPath, why));
        dataPath.clear();
        return false;
    }
    dataPath = productFolder(*base);
    if (!ensureFolder(dataPath, perUser ? ServiceContract::UserFolderMode : ServiceContract::ProductFolderMode, group,
                      why)) {
        m_boxes.error(withReason(QStringLiteral("Failed to create 'product folder' in 'all users' folder, using ") + dataPath, why));
        dataPath.clear();
        return false;
    }
    return true;
}
