#pragma once

#include "platform/ServiceManager.h"
#include "platform/linux/SystemdClient.h"

#include <QHash>
#include <map>
#include <optional>

class QDBusMessage;

// The service manager as systemd's D-Bus API: a service "Name" is the unit
// "Name.service". systemd reports unit states and jobs; this class turns one
// snapshot of them into the status of a classic service manager.
class SystemdServiceManager final : public IServiceManager {
public:
    // Milliseconds between status reads while an operation is pending.
    static constexpr quint32 PollInterval = 250;

    // The system bus, or the bus at busAddress when one is given
    // (SystemdClient::SessionBus: the account's own manager). Every call
    // is asynchronous: while it waits, the window paints (user input waits).
    explicit SystemdServiceManager(QString busAddress = {}, int callTimeout = SystemdClient::CallTimeout);
    ~SystemdServiceManager() override;

    Scm::Handle openManager(const QString& machine, quint32 access) override;
    Scm::Handle openService(Scm::Handle manager, const QString& name, quint32 access) override;
    bool queryStatus(Scm::Handle service, Scm::Status& status) override;
    bool start(Scm::Handle service) override;
    bool control(Scm::Handle service, quint32 control, Scm::Status& status) override;
    bool close(Scm::Handle handle) override;
    quint32 lastError() const override { return m_lastError; }
    QString errorText(quint32 code) const override;
    quint32 operationTimeout(Scm::Handle service, bool starting) override;

    int openHandles() const { return int(m_handles.size()); }

private:
    struct Handle {
        bool isService = false;
        quint32 access = 0;
        QString unit;
        QString unitPath;
        qint32 pendingState = Scm::StateNotRead;  // the pending state of the last read
        quint32 checkPoint = 0;
    };

    Handle* service(Scm::Handle handle, quint32 access);
    std::optional<QDBusMessage> startOrStop(const Handle& unit, bool start);
    // The reply, or nothing with the error recorded.
    std::optional<QDBusMessage> send(const QDBusMessage& message, bool interactive = false);
    // The unit's state as a classic service manager's, from one read.
    std::optional<qint32> readState(Handle& service);
    void report(Handle& service, qint32 state, Scm::Status& status);
    bool fail(quint32 code, const QString& text = {});

    SystemdClient m_client;
    std::map<Scm::Handle, Handle> m_handles;
    Scm::Handle m_nextHandle = 1;
    quint32 m_lastError = 0;
    QHash<quint32, QString> m_errorTexts;
};
