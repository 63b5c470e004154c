/*
 * LocalMachineFiles does the window's file work on this machine directly, building the settings
 * and log paths from the shared data folder that setFolder stores. Each method that reads, writes
 * or opens the settings file or the log through these paths first checks that the folder is known
 * and fails with ENOENT while it is empty, so a bare file name never resolves against the working
 * folder. Errors travel in errno, which is saved around each close so that close cannot replace
 * the reason.
 */
#include "machine/MachineFiles.h"

#include "logview/LogFile.h"
#include "platform/Account.h"
#include "platform/OdbcDrivers.h"
#include "service/ServiceContract.h"

#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

QString IMachineFiles::accountName() const
{
    return Account::userName();
}

QString IMachineFiles::settingsPath() const
{
    return folder() + QLatin1String(ServiceContract::SettingsFileName);
}

QString IMachineFiles::logPath() const
{
    return folder() + QLatin1String(ServiceContract::LogFileName);
}

bool LocalMachineFiles::mayWriteFolder()
{
    return SafeFile::mayWriteFolder(m_folder);
}

ProfileLoad LocalMachineFiles::readSettings(ProfileDocument& document)
{
    return loadProfile(settingsPath(), document);
}

ProfileSave LocalMachineFiles::replaceSettings(const ProfileDocument& document, const SafeFile::WhileWaiting& whileWaiting)
{
    // Without the shared data folder there is nowhere to save: never the working folder.
    if (m_folder.isEmpty()) {
        errno = ENOENT;
        return ProfileSave::Failed;
    }
    return saveProfile(settingsPath(), document, whileWaiting);
}

std::unique_ptr<LogFile> LocalMachineFiles::openLog(bool forLoading)
{
    if (m_folder.isEmpty()) {
        errno = ENOENT;
        return nullptr;
    }
    // With forLoading, a log is created only when nothing holds its name; an existing file or link
    // is left for LogFile::open to accept or refuse.
    if (forLoading && !logNameTaken() && !createLog())
        return nullptr;
    return LogFile::open(logPath());
}

bool LocalMachineFiles::logNameTaken() const
{
    const QFileInfo info(logPath());
    // exists() follows links and is false for a dangling one, so isSymLink is needed to count such
    // a link as taking the name.
    return info.exists() || info.isSymLink();
}

bool LocalMachineFiles::createLog()
{
    const int fd = SafeFile::openForWriting(logPath(), true);
    if (fd < 0)
        return false;
    struct stat st {};
    // The first line is written only into a file that is still empty, so a log that appeared
    // between the check and the open keeps its contents.
    const bool created = ::fstat(fd, &st) == 0 && st.st_size == 0 && SafeFile::writeAll(fd, "New log created\n");
    // Saved before close so that a close that succeeds cannot overwrite the error of fstat or the
    // write.
    const int error = errno;
    ::close(fd);
    errno = error;
    return created;
}

IMachineFiles::Cleared LocalMachineFiles::clearLog(const QByteArray& line)
{
    // Opened without following a link and only then truncated, so that a
    // link planted in the folder never empties another file.
    if (m_folder.isEmpty()) {
        errno = ENOENT;
        return Cleared::NotEmptied;
    }
    const int fd = SafeFile::openForWriting(logPath(), true);
    if (fd < 0)
        return Cleared::NotEmptied;
    Cleared result = Cleared::Cleared;
    if (::ftruncate(fd, 0) != 0)
        result = Cleared::NotEmptied;
    else if (!SafeFile::writeAll(fd, line))
        result = Cleared::NotWritten;
    const int error = errno;
    // A failing close after a good write reports NotWritten, with close's own errno, since the
    // line may not have reached the file.
    if (::close(fd) != 0 && result == Cleared::Cleared)
        return Cleared::NotWritten;
    errno = error;
    return result;
}

int LocalMachineFiles::createFolders(const QString& path)
{
    return SafeFile::createFolders(path);
}

QStringList LocalMachineFiles::odbcDrivers()
{
    return installedOdbcDrivers();
}
