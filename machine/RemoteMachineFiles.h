#pragma once

#include "machine/MachineFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>
#include <memory>

// One connection to the file bridge, shared by the machine's files and the
// logs opened through it (which the window may keep longer than the files).
class BridgeLink {
public:
    explicit BridgeLink(QString address);
    ~BridgeLink();
    BridgeLink(const BridgeLink&) = delete;
    BridgeLink& operator=(const BridgeLink&) = delete;

    // Connects anew (after a drop too).
    QDBusConnection connect();
    bool connected() const;
    // One call to the bridge; the reply, or an error message whose text says
    // what went wrong. Each is one round trip.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {});
    // The same, not waiting for the answer (which arrives and is dropped).
    void callWithoutAnswer(const QString& method, const QVariantList& arguments);
    quint64 roundTrips() const { return m_roundTrips; }

private:
    QString m_address;
    QString m_name;
    quint64 m_roundTrips = 0;
};

// The shared data folder's files of another machine, through the file bridge
// that the window starts there (see BridgeNames.h) and reaches as a D-Bus
// peer at `address` (a unixexec: address running ssh). One method call is
// one round trip; a log's lines are read in ranges, and the tail arrives with
// its index.
class RemoteMachineFiles : public IMachineFiles {
public:
    // `machine`: the server's name, for captions and messages.
    RemoteMachineFiles(QString address, QString machine);

    // Connects and greets the bridge; false with why() when there is no
    // bridge, another version of it, or no connection.
    bool connect();
    QString why() const { return m_why; }
    // Calls made so far: the round trips over the link.
    quint64 roundTrips() const { return m_link->roundTrips(); }
    bool connected() const { return m_link->connected(); }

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
    SafeFile::FolderListing folders(const QString& near) override;
    QStringList odbcDrivers() override;

private:
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) { return m_link->call(method, arguments); }

    std::shared_ptr<BridgeLink> m_link;
    QString m_machine;
    QString m_account;
    QString m_why;
    QString m_folder;
    bool m_mayWrite = false;
};
