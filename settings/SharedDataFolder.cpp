#include "settings/SharedDataFolder.h"

#include "platform/AppDataFolder.h"
#include "platform/MessageBoxes.h"
#include "platform/SafeFile.h"
#include "service/ServiceContract.h"

#include <QFileInfo>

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
// never what the umask leaves.
bool ensureFolder(const QString& path, unsigned mode, const char* group)
{
    return folderExists(path) || SafeFile::createFolder(path, mode, QLatin1String(group));
}

} // namespace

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
    dataPath = companyFolder(*base);
    if (!ensureFolder(dataPath, ServiceContract::CompanyFolderMode, "")) {
        m_boxes.error(QStringLiteral("Failed to create company folder in the 'all users' folder, using ") + dataPath);
        dataPath.clear();
        return false;
    }
    dataPath = productFolder(*base);
    if (!ensureFolder(dataPath, ServiceContract::ProductFolderMode, ServiceContract::AdminGroup)) {
        m_boxes.error(QStringLiteral("Failed to create 'product folder' in 'all users' folder, using ") + dataPath);
        dataPath.clear();
        return false;
    }
    return true;
}
