#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// Files in the shared data folder. Every member of the administrators' group
// may write that folder, so a link planted there must never lead this program
// to read, create, change or truncate anything else: every function here opens
// the last component of the path without following links and works on regular
// files only. The folders above the file are the installation's own.
namespace SafeFile {

// The mode of every file the program creates there: owner and group, never
// others, since the settings hold passwords. The folder's set-group-ID bit
// gives a new file the folder's group. In a folder that grants its group
// nothing (per-user mode's 0700) a new file is the owner's alone (0600).
inline constexpr unsigned NewFileMode = 0660;

enum class ReadResult { Read, Missing, Refused, TooLarge };
// Reads the whole file. Missing: no such file (not even a dangling link).
// Refused: a link, not a regular file, or unreadable (errno tells why).
// TooLarge: larger than maxSize.
ReadResult readAll(const QString& path, QByteArray& content, qint64 maxSize);

// Whether the program may write the file at path: an existing regular file
// (not a link) with a write permission bit that this process may write, or no
// file at all in a folder it may write. A missing write bit counts as
// read-only even for root, as a read-only attribute does for everybody elsewhere.
bool mayWrite(const QString& path);

// Opens the file for writing, creating it with NewFileMode when it is missing
// and `create` is set; never truncates. -1 when mayWrite() says no or the open
// meets a link, anything but a regular file, or a file with another name (a
// hard link: writing it would change a file elsewhere). The caller closes the
// descriptor.
int openForWriting(const QString& path, bool create);
// Writes all of `content` at the descriptor's offset; false with errno.
bool writeAll(int fd, const QByteArray& content);

// How long replace() waits for the folder's lock that another program holds;
// then it gives up with errno EWOULDBLOCK.
inline constexpr int LockWaitMs = 3000;
// Called every few milliseconds while replace() waits, so that a window
// can paint meanwhile.
using WhileWaiting = std::function<void()>;

// Replaces the whole file at once: a temporary file beside it is written,
// synced and renamed over it, so that a reader sees either the old content or
// the new, whatever happens meanwhile. An existing file keeps its owner (where
// the process may set it), group and its read and write bits (never execute,
// set-user-ID, set-group-ID or sticky bits); a new one gets NewFileMode. A
// file with a second name (a hard link) is refused. On false the file is
// exactly as it was (errno tells why). Temporary files that an earlier,
// killed replace left behind are removed first.
bool replace(const QString& path, const QByteArray& content, const WhileWaiting& whileWaiting = {});

// The name pattern of replace()'s temporary files beside `fileName`.
QString temporaryPrefix(const QString& fileName);

} // namespace SafeFile

namespace SafeFile {

// Creates one folder with exactly this mode (the umask plays no part) and,
// where the group exists and the process may give it, this group. False when
// the folder could not be created.
bool createFolder(const QString& path, unsigned mode, const QString& group);

// Creates the folder and whatever is missing above it (mode 0777 less the
// umask), one step at a time from an open descriptor of the step before. A
// symbolic link on the way is followed only where nobody but root or this
// process could have put it (its folder is theirs and writable by nobody
// else): a link planted in a shared folder never leads the creation
// elsewhere. 0 when the folder is there at the end, else the errno of the
// step that failed (ELOOP for a refused link).
int createFolders(const QString& path);

// Whether this process may create and replace files in the folder.
bool mayWriteFolder(const QString& path);

// The folders in a folder, for a chooser that browses them.
struct FolderListing {
    QString folder;        // the folder listed: the one asked for, or the nearest one above it that exists
    int error = 0;         // why it could not be listed (its errno); 0 when it was
    QStringList names;     // its folders and links to folders, hidden ones left out, in order
    bool complete = true;  // false when it holds more than MaxListedFolders
};
inline constexpr int MaxListedFolders = 10000;
// Lists the nearest folder at or above `near` (a full path) that exists.
// Names that are not UTF-8 are left out: they could not be stored as text.
FolderListing listFolders(const QString& near);

} // namespace SafeFile
