/*
 * Decides whether a file may be written by requiring a write permission bit as well as access()
 * consent, and judges a file not yet there by its folder.
 */
#include "platform/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {

bool writable(const QFileInfo& info)
{
    return (info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther))
           && ::access(QFile::encodeName(info.absoluteFilePath()).constData(), W_OK) == 0;
}

} // namespace

bool mayWriteFile(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.isFile() && writable(info);
    // The file's folder, e.g. /data for /data/out.csv, must itself have a write bit and pass
    // access().
    const QFileInfo folder(info.absolutePath());
    return folder.isDir() && writable(folder);
}
