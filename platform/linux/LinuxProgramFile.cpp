/*
 * Names the running executable and reads the version record from the ELF file at the application's
 * own path.
 */
#include "platform/linux/LinuxProgramFile.h"

#include "platform/linux/ElfVersion.h"

#include <QCoreApplication>
#include <QFileInfo>

QString LinuxProgramFile::fileName() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString LinuxProgramFile::versionText() const
{
    return readElfVersionText(QCoreApplication::applicationFilePath());
}
