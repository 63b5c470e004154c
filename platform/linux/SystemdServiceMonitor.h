#pragma once

#include "platform/ServiceMonitor.h"
#include "platform/linux/SystemdClient.h"

#include <QDBusContext>

#include <functional>

class QDBusServiceWatcher;

// Watches a unit through systemd's D-Bus API: the unit's PropertiesChanged
// signal (after Manager.Subscribe, without which systemd sends none), the
// manager's UnitFilesChanged (enabling and disabling change no property that
// systemd signals) and Reloading (after a reload the unit may be gone or new),
// and which process owns systemd's name: only that process's signals count.
// Every call is asynchronous.
class SystemdServiceMonitor final : public IServiceMonitor, protected QDBusContext {
    Q_OBJECT
public:
    // The system bus, or the bus at busAddress when one is given
    // (SystemdClient::SessionBus: the account's own manager).
    explicit SystemdServiceMonitor(QString busAddress = {}, QObject* parent = nullptr);
    ~SystemdServiceMonitor() override;

    void watch(const QString& serviceName) override;
    void setStartWithSystem(bool enabled) override;

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onUnitFilesChanged();
    void onReloading(bool active);

private:
    void attach();
    void hookManager(bool on);
    void hookUnit(const QString& path);
    bool fromManager() const;  // whether the signal being delivered is the manager's
    void refresh();
    void report(const ServiceState& state);
    // An asynchronous call; `done` gets the reply, and the error's name when it failed.
    void send(const QDBusMessage& message, std::function<void(const QDBusMessage& reply, const QString& errorName)> done,
              bool interactive = false);

    SystemdClient m_client;
    QDBusServiceWatcher* m_managerWatcher = nullptr;
    QString m_unit;
    QString m_path;           // the unit's object while the manager is there
    QString m_owner;          // the manager's unique name, whose signals count
    QString m_hookedPath;     // the unit whose signals are hooked
    quint64 m_generation = 0; // which manager's answers count
    ServiceState m_last;
    bool m_reported = false;
};
