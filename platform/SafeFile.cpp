/*
 * Reads, checks and writes files and folders through descriptors, so that links and special files
 * in a shared folder are refused rather than followed. replace() opens the folder once and takes
 * its flock. It then clears leftover temporaries, writes a temporary file named relative to that
 * folder descriptor and renames it over the target, so every step works on the same folder.
 * readAll() and openForWriting() open the last component with O_NOFOLLOW and check the type with
 * fstat() on the open descriptor. createFolders() and listFolders() walk paths one descriptor at a
 * time, and Fd closes each descriptor on every early return.
 */
#include "platform/SafeFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SafeFile {

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Closes the descriptor held so far before taking the new one, so a walk from folder to folder
    // keeps one open at a time.
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Gives up ownership without closing, for a descriptor handed to the caller or to a directory
    // stream.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Any write bit counts, whoever the process is: e.g. 0444 gives false even for root.
bool hasWriteBit(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

// The folder holding path, its descriptor opened for directory operations.
// A new file gives the group no more than its folder does: in a folder of
// the account's own (0700) it is the owner's alone.
mode_t newFileMode(const struct stat& folder)
{
    // The folder's group bits decide: a folder of mode 0770 or 2775 gives 0660, one of 0700 gives
    // 0600.
    return (folder.st_mode & 0070) ? mode_t(SafeFile::NewFileMode) : mode_t(SafeFile::NewFileMode & 0600);
}

mode_t newFileModeIn(const QString& filePath)
{
    struct stat folder {};
    // A folder that cannot be stat'ed gives the narrower 0600.
    if (::stat(QFile::encodeName(QFileInfo(filePath).absolutePath()).constData(), &folder) != 0)
        return mode_t(SafeFile::NewFileMode & 0600);
    return newFileMode(folder);
}

// The absolute folder path and the last component, with the folder's descriptor that replace()
// uses to name every later step.
struct Folder {
    QString path;
    QString fileName;
    Fd fd;
};

bool openFolder(const QString& path, Folder& folder)
{
    const QFileInfo info(path);
    folder.path = info.absolutePath();
    folder.fileName = info.fileName();
    folder.fd.reset(::open(native(folder.path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Fails for a path with an empty last component, so replace() never works on the folder
    // itself.
    return folder.fd.get() >= 0 && !folder.fileName.isEmpty();
}

// Removes what a killed replace left: regular files of this program's own
// name pattern only. Runs under the folder's lock, so no live replace is hurt.
void removeLeftovers(const Folder& folder)
{
    // dup() because closedir() closes the descriptor that fdopendir() takes, and the folder's own
    // descriptor must stay open for the rest of replace().
    const int fd = ::dup(folder.fd.get());
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // Exactly six letters or digits follow the prefix, as mkostemp() fills its XXXXXX: for
    // settings.ini it matches .settings.ini.save-Ab12Cd but not .settings.ini.save-Ab12Cd.old.
    const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(temporaryPrefix(folder.fileName))
                                     + QStringLiteral("[A-Za-z0-9]{6}$"));
    while (const dirent* entry = ::readdir(dir)) {
        if (!pattern.match(QFile::decodeName(entry->d_name)).hasMatch())
            continue;
        struct stat st {};
        // Checked without following links and removed only when a regular file, so a link or
        // folder with such a name is left alone.
        if (::fstatat(folder.fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(folder.fd.get(), entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

QString temporaryPrefix(const QString& fileName)
{
    // e.g. settings.ini gives .settings.ini.save-; the leading dot makes the temporary a hidden
    // file.
    return QLatin1Char('.') + fileName + QStringLiteral(".save-");
}

ReadResult readAll(const QString& path, QByteArray& content, qint64 maxSize)
{
    // Cleared first, so content is empty on every result but Read.
    content.clear();
    // O_NONBLOCK: a planted pipe must not hang the open.
    Fd fd(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Refused;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return ReadResult::Refused;
    // The type is checked on the open descriptor, not the name, so the file cannot be swapped
    // between the check and the read.
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return ReadResult::Refused;
    }
    // The stat size refuses early. The loop checks again because the file may grow while it is
    // read: with maxSize 1000, a file grown from 900 to 1200 bytes fails at the chunk that passes
    // 1000.
    if (st.st_size > maxSize)
        return ReadResult::TooLarge;
    QByteArray data;
    data.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadResult::Refused;
        if (n == 0)
            break;
        if (data.size() + n > maxSize)
            return ReadResult::TooLarge;
        data.append(buffer, n);
    }
    // Set only after the whole read succeeds, so a failure part-way leaves content empty.
    content = data;
    return ReadResult::Read;
}

// False with errno set: EACCES for a missing write bit, ELOOP for a link.
bool mayWrite(const QString& path)
{
    struct stat st {};
    // lstat() judges a link as a link: a link gives ELOOP, a folder EISDIR, a regular file without
    // write bits EACCES, anything else EINVAL.
    if (::lstat(native(path).constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || !hasWriteBit(st.st_mode)) {
            errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? EACCES : EINVAL;
            return false;
        }
        // With a write bit present, access() still decides for this process: e.g. another owner's
        // 0644 file fails for a non-root account.
        return ::access(native(path).constData(), W_OK) == 0;
    }
    // Any lstat() failure other than a missing file returns with lstat's errno.
    if (errno != ENOENT)
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (::stat(native(folder).constData(), &st) != 0)
        return false;
    // A new file needs a folder with a write bit: a non-folder gives ENOTDIR, a folder without
    // write bits EACCES.
    if (!S_ISDIR(st.st_mode) || !hasWriteBit(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EACCES : ENOTDIR;
        return false;
    }
    return ::access(native(folder).constData(), W_OK) == 0;
}

int openForWriting(const QString& path, bool create)
{
    if (!mayWrite(path))
        return -1;
    const QByteArray name = native(path);
    int fd = -1;
    if (create) {
        // O_EXCL never follows a link and tells a new file from an old one.
        const mode_t mode = newFileModeIn(path);
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::fchmod(fd, mode);  // whatever the umask took away
            return fd;
        }
        // Only EEXIST goes on to open the existing file. With create false a missing file reaches
        // that open too, and it fails with ENOENT.
        if (errno != EEXIST)
            return -1;
    }
    // O_NONBLOCK keeps the open of a FIFO from blocking. There is no O_TRUNC, so the old content
    // stays until the caller writes.
    Fd existing(::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (existing.get() < 0 || ::fstat(existing.get(), &st) != 0)
        return -1;
    // Checked on the descriptor after the open: a second hard link gives EMLINK, any other type
    // EINVAL.
    if (!S_ISREG(st.st_mode) || st.st_nlink > 1) {
        errno = st.st_nlink > 1 ? EMLINK : EINVAL;
        return -1;
    }
    fd = existing.release();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The folder's lock, waited for a few seconds at most: another program
// holding it must never freeze the window.
static bool lockFolder(int fd, const WhileWaiting& whileWaiting)
{
    QElapsedTimer waited;
    waited.start();
    // Polls flock() without blocking every 20 ms, so with LockWaitMs at 3000 it makes about 150
    // tries, calling whileWaiting between them. Any errno but EWOULDBLOCK or EINTR gives up at
    // once.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (waited.elapsed() >= LockWaitMs) {
            errno = EWOULDBLOCK;
            return false;
        }
        if (whileWaiting)
            whileWaiting();
        ::usleep(20000);
    }
    return true;
}

bool replace(const QString& path, const QByteArray& content, const WhileWaiting& whileWaiting)
{
    // A read-only or linked target fails here, before the folder is locked and its leftovers
    // touched.
    if (!mayWrite(path))
        return false;
    Folder folder;
    if (!openFolder(path, folder))
        return false;
    // One replace at a time in the folder, so that clearing leftovers never
    // removes the temporary file of a save that is still running.
    if (!lockFolder(folder.fd.get(), whileWaiting))
        return false;
    // Leftovers are cleared only under the lock, which is held until folder.fd closes on return.
    removeLeftovers(folder);

    const QByteArray target = native(folder.fileName);
    struct stat old {};
    // The target is looked up by name in the locked folder without following links. A link or
    // folder gives EINVAL, a regular file with a second name EMLINK; a missing one is allowed.
    const bool exists = ::fstatat(folder.fd.get(), target.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && (!S_ISREG(old.st_mode) || old.st_nlink > 1)) {
        errno = S_ISREG(old.st_mode) ? EMLINK : EINVAL;
        return false;
    }
    // fstatat()'s errno is still current here, and any failure but ENOENT stops the replace.
    if (!exists && errno != ENOENT)
        return false;

    QByteArray temporary = native(temporaryPrefix(folder.fileName)) + "XXXXXX";
    // mkostemp creates the file exclusively (never through a link), mode 0600.
    const QByteArray full = native(folder.path) + '/' + temporary;
    QByteArray pattern = full;
    // mkostemp() needs a full path and rewrites the XXXXXX in place, so the chosen name is read
    // back from pattern.
    Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    // Only the last component is kept, so that unlinkat() and renameat() name it relative to the
    // folder descriptor.
    temporary = pattern.mid(pattern.lastIndexOf('/') + 1);
    // Removes the temporary file on any later failure and restores errno, which unlinkat() could
    // overwrite, so the caller sees the first error.
    auto fail = [&] {
        const int error = errno;
        ::unlinkat(folder.fd.get(), temporary.constData(), 0);
        errno = error;
        return false;
    };

    // Read and write bits only: a save never makes a program or a set-ID file.
    struct stat folderStat {};
    // e.g. an existing file of mode 0764 gives 0664. A new one gets 0660 in a 0770 folder and 0600
    // in a 0700 folder, or when the folder cannot be stat'ed.
    const mode_t mode = exists                                         ? (old.st_mode & 0666)
                        : ::fstat(folder.fd.get(), &folderStat) == 0 ? newFileMode(folderStat)
                                                                       : mode_t(NewFileMode & 0600);
    if (exists) {
        // Root keeps the owner too; a member of the file's group keeps the group.
        const uid_t owner = ::geteuid() == 0 ? old.st_uid : uid_t(-1);
        if (::fchown(fd.get(), owner, old.st_gid) != 0 && owner != uid_t(-1))
            return fail();
    }
    // The data is synced before the rename, so the target's name never points at content that is
    // not yet on disk.
    if (::fchmod(fd.get(), mode) != 0 || !writeAll(fd.get(), content) || ::fsync(fd.get()) != 0)
        return fail();
    // The rename stays within one folder and replaces the target in one step. On failure the old
    // file is untouched and the temporary is removed.
    if (::renameat(folder.fd.get(), temporary.constData(), folder.fd.get(), target.constData()) != 0)
        return fail();
    ::fsync(folder.fd.get());  // the rename itself survives a power cut
    return true;
}

} // namespace SafeFile

namespace SafeFile {

bool writeAll(int fd, const QByteArray& content)
{
    const char* data = content.constData();
    qsizetype left = content.size();
    // Loops over partial writes and retries EINTR. A write of zero bytes counts as failure, so the
    // loop cannot spin, and part of content may already be written when false returns.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

bool createFolder(const QString& path, unsigned mode, const QString& group)
{
    const QByteArray name = native(path);
    // Created as 0700, so nobody else can enter it before the group and final mode are set. An
    // existing folder is a failure (EEXIST).
    if (::mkdir(name.constData(), 0700) != 0)
        return false;
    // O_NOFOLLOW: if the name was swapped for a link after mkdir(), the open fails rather than
    // changing the link's target.
    Fd fd(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    if (!group.isEmpty()) {
        std::vector<char> buffer(16384);
        struct group entry {};
        struct group* found = nullptr;
        // A failed lookup, an unknown group or a refused fchown() all keep the process's group,
        // and the mode is still set.
        if (::getgrnam_r(group.toUtf8().constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found
            && ::fchown(fd.get(), uid_t(-1), found->gr_gid) != 0) {
            // Not a member of the group: the folder keeps this process's group.
        }
    }
    // fchmod() ignores the umask: e.g. 0770 stays 0770 under a umask of 022.
    return ::fchmod(fd.get(), mode_t(mode)) == 0;
}

int createFolders(const QString& path)
{
    // Cleaned first: e.g. /srv//data/./x becomes /srv/data/x and is walked as srv, data, x from a
    // descriptor of /. A relative path starts at the current folder.
    const QString clean = QDir::cleanPath(path);
    Fd at(::open(clean.startsWith(QLatin1Char('/')) ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0)
        return errno;
    for (const QString& part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QByteArray name = native(part);
        struct stat st {};
        if (::fstatat(at.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return errno;
            // EEXIST is allowed because another process may create the same folder between
            // fstatat() and mkdirat(); the openat() below then checks that it is a folder.
            if (::mkdirat(at.get(), name.constData(), 0777) != 0 && errno != EEXIST)
                return errno;
        } else if (S_ISLNK(st.st_mode)) {
            struct stat folder {};
            if (::fstat(at.get(), &folder) != 0)
                return errno;
            // e.g. a link in a root-owned folder of mode 0755 is followed, but not one in a folder
            // of mode 0775.
            const bool trusted = (folder.st_uid == 0 || folder.st_uid == ::geteuid())
                                 && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
            if (!trusted)
                return ELOOP;
            Fd next(::openat(at.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (next.get() < 0)
                return errno;
            at.reset(next.release());
            continue;
        }
        // O_NOFOLLOW catches a link put in place after the fstatat() above.
        Fd next(::openat(at.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return errno;
        at.reset(next.release());
    }
    return 0;
}

FolderListing listFolders(const QString& near)
{
    FolderListing listing;
    // A path that is not absolute lists /.
    listing.folder = QDir::cleanPath(near.startsWith(QLatin1Char('/')) ? near : QStringLiteral("/"));
    Fd at;
    for (;;) {
        at.reset(::open(native(listing.folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (at.get() >= 0)
            break;
        // Walks up only while the folder is missing or a step is not a folder: e.g. near /srv/a/b
        // with only /srv existing lists /srv. Any other error, or failing at /, is reported for
        // the folder reached.
        if ((errno != ENOENT && errno != ENOTDIR) || listing.folder == QLatin1String("/")) {
            listing.error = errno;  // there, but not to be listed by this account
            return listing;
        }
        listing.folder = QFileInfo(listing.folder).path();
    }
    DIR* dir = ::fdopendir(at.get());
    if (!dir) {
        listing.error = errno;
        return listing;
    }
    at.release();  // the stream owns it now
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (;;) {
        // Cleared before each readdir(), since a null entry means either the end, with errno still
        // 0, or an error.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            listing.error = errno;  // 0 at the end of the folder
            listing.complete = errno == 0;
            break;
        }
        if (entry->d_name[0] == '.')  // ".", ".." and hidden ones
            continue;
        bool folder = entry->d_type == DT_DIR;
        // Links and entries of unknown type are stat'ed through links, so a link to a folder
        // counts as a folder and a dangling link is skipped.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            folder = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (!folder)
            continue;
        const QString name = utf8.decode(QByteArrayView(entry->d_name));
        if (utf8.hasError()) {
            // The decoder is reset after a bad name, so that name's error does not carry over to
            // the next one.
            utf8.resetState();
            continue;
        }
        // Checked before adding, so at most MaxListedFolders names are kept, and one more folder
        // marks the listing incomplete.
        if (listing.names.size() == MaxListedFolders) {
            listing.complete = false;
            break;
        }
        listing.names << name;
    }
    ::closedir(dir);
    // Case-insensitive with a case-sensitive tiebreak: Apps comes just before apps, and both
    // before Bin.
    std::sort(listing.names.begin(), listing.names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return listing;
}

bool mayWriteFolder(const QString& path)
{
    struct stat st {};
    const QByteArray name = native(path);
    // Creating and renaming entries needs both W and X. stat() follows links, so a link to a
    // folder is judged as that folder.
    return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(name.constData(), W_OK | X_OK) == 0;
}

} // namespace SafeFile
