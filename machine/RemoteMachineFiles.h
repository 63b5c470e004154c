#pragma once

#include "machine/MachineFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>
#include <memory>

// The shared data folder's files of another machine, through the file bridge
// that the window starts there (see BridgeNames.h) and reaches as a D-Bus
// peer at `address` (a unixexec: address running ssh). One method call is
// one round trip; a log's lines are read in ranges, and the tail arrives with
// its index.
class RemoteMachineFiles : public IMachineFiles {
public:
    // `machine`: the server's name, for captions and messages.
    RemoteMachineFiles(QString address, QString machine);
    ~RemoteMachineFiles() override;

    // Connects and greets the bridge; false with why() when there is no
    // bridge, another version of it, or no connection.
    bool connect();
    QString why() const { return m_why; }
    // Calls made so far: the round trips over the link.
    quint64 roundTrips() const { return m_roundTrips; }
    bool connected() const;

    QString machineName() const override { return m_machine; }
    QString accountName() const override { return m_account; }
    bool knowsFolder() const override { return true; }
    QString folder() const override { return m_folder; }
    void setFolder(const QString&) override {}  // the bridge knows the server's folder
    bool mayWriteFolder() override { return m_mayWrite; }
    ProfileLoad readSettings(ProfileDocument& document) override;
    ProfileSave replaceSettings(const ProfileDocument& document, const SafeFile::WhileWaiting& whileWaiting) override;
    std::unique_ptr<LogFile> openLog(bool forLoading) override;
    Cleared clearLog(const QByteArray& line) override;
    int createFolders(const QString& path) override;
    QStringList odbcDrivers() override;

    // One call to the bridge; the reply, or an error message whose text says
    // what went wrong. Also for the log files it opens.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {});
    // The same, not waiting for the answer (which arrives and is dropped).
    void callWithoutAnswer(const QString& method, const QVariantList& arguments);

private:
    QString m_address;
    QString m_machine;
    QString m_account;
    QString m_name;
    QString m_why;
    QString m_folder;
    bool m_mayWrite = false;
    quint64 m_roundTrips = 0;
};
