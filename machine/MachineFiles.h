#pragma once

#include "platform/SafeFile.h"
#include "settings/ProfileFile.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class LogFile;

// Everything the window does with the files of the machine whose service it
// administers: the settings file and the log in the shared data folder, the
// output folders, the ODBC drivers. Failures leave the system's error in errno.
class IMachineFiles {
public:
    virtual ~IMachineFiles() = default;

    // The machine's name where it is another one; empty for this one.
    virtual QString machineName() const { return QString(); }
    // The account whose rights apply to the files.
    virtual QString accountName() const;
    // Whether the machine itself says where its shared data folder is (and
    // the window neither looks for it nor creates it).
    virtual bool knowsFolder() const { return false; }

    // The shared data folder with its trailing separator; empty until start-up has found it.
    virtual QString folder() const = 0;
    virtual void setFolder(const QString& folder) = 0;
    QString settingsPath() const;
    QString logPath() const;

    // Whether this account may change the files in the shared data folder.
    virtual bool mayWriteFolder() = 0;

    virtual ProfileLoad readSettings(ProfileDocument& document) = 0;
    // Replaces the settings file whole, or leaves it as it was.
    virtual ProfileSave replaceSettings(const ProfileDocument& document, const SafeFile::WhileWaiting& whileWaiting) = 0;

    // The log opened for reading, never through a link; null when it cannot
    // be. `forLoading`: a log that is missing is first created with its first
    // line, and the file may count its lines on the way.
    virtual std::unique_ptr<LogFile> openLog(bool forLoading) = 0;
    // Empties the log in place (never through a link) and writes `line` as its first.
    enum class Cleared { Cleared, NotEmptied, NotWritten };
    virtual Cleared clearLog(const QByteArray& line) = 0;

    // Creates a folder and those above it: 0, or the system's error.
    virtual int createFolders(const QString& path) = 0;
    // The folders in the nearest existing folder at or above `near`, for browsing.
    virtual SafeFile::FolderListing folders(const QString& near) = 0;
    // The ODBC drivers the machine's driver manager knows.
    virtual QStringList odbcDrivers() = 0;
};

// The files of this machine, as this account may use them.
class LocalMachineFiles : public IMachineFiles {
public:
    QString folder() const override { return m_folder; }
    void setFolder(const QString& folder) override { m_folder = folder; }
    bool mayWriteFolder() override;
    ProfileLoad readSettings(ProfileDocument& document) override;
    ProfileSave replaceSettings(const ProfileDocument& document, const SafeFile::WhileWaiting& whileWaiting) override;
    std::unique_ptr<LogFile> openLog(bool forLoading) override;
    Cleared clearLog(const QByteArray& line) override;
    int createFolders(const QString& path) override;
    SafeFile::FolderListing folders(const QString& near) override { return SafeFile::listFolders(near); }
    QStringList odbcDrivers() override;

private:
    // Only with the shared data folder known.
    bool logNameTaken() const;
    bool createLog();

    QString m_folder;
};
