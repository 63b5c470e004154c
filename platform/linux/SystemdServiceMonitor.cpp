#include "platform/linux/SystemdServiceMonitor.h"

#include "platform/linux/HelperNames.h"
#include "platform/linux/SystemdNames.h"
#include "platform/linux/SystemdServiceManager.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

constexpr int kCallTimeout = 5000;
constexpr int kInteractiveTimeout = 120000;

QVariantMap propertiesOf(const QDBusMessage& reply)
{
    return qdbus_cast<QVariantMap>(reply.arguments().value(0));
}

ServiceState stateOf(const QVariantMap& unit, const QVariantMap& service)
{
    ServiceState state;
    if (unit.value(QStringLiteral("LoadState")).toString() == QLatin1String("not-found")) {
        state.kind = ServiceState::Kind::NotInstalled;
        return state;
    }
    const QString active = unit.value(QStringLiteral("ActiveState")).toString();
    if (active == QLatin1String("active") || active == QLatin1String("reloading")) {
        state.kind = ServiceState::Kind::Running;
        const qulonglong usec = unit.value(QStringLiteral("ActiveEnterTimestamp")).toULongLong();
        if (usec > 0)
            state.since = QDateTime::fromMSecsSinceEpoch(qint64(usec / 1000), Qt::UTC);
    } else if (active == QLatin1String("activating")) {
        state.kind = ServiceState::Kind::Starting;
    } else if (active == QLatin1String("deactivating")) {
        state.kind = ServiceState::Kind::Stopping;
    } else if (active == QLatin1String("failed")) {
        state.kind = ServiceState::Kind::Failed;
        state.result = service.value(QStringLiteral("Result")).toString();
        state.exitStatus = service.value(QStringLiteral("ExecMainStatus")).toInt();
    } else {
        state.kind = ServiceState::Kind::Stopped;
    }
    const QString file = unit.value(QStringLiteral("UnitFileState")).toString();
    if (file == QLatin1String("enabled") || file == QLatin1String("enabled-runtime"))
        state.enabled = true;
    else if (file == QLatin1String("disabled"))
        state.enabled = false;
    return state;
}

} // namespace

SystemdServiceMonitor::SystemdServiceMonitor(QString busAddress, QObject* parent)
    : IServiceMonitor(parent),
      m_connectionName(QStringLiteral("telvara-monitor-%1").arg(quintptr(this))),
      m_bus(busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
            : busAddress == QLatin1String(SystemdServiceManager::SessionBus)
                ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                : QDBusConnection::connectToBus(busAddress, m_connectionName)),
      m_throughHelper(busAddress != QLatin1String(SystemdServiceManager::SessionBus))
{
}

SystemdServiceMonitor::~SystemdServiceMonitor()
{
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void SystemdServiceMonitor::report(const ServiceState& state)
{
    if (m_reported && state == m_last)
        return;
    m_reported = true;
    m_last = state;
    emit stateChanged(state);
}

void SystemdServiceMonitor::call(const QString& path, const QString& interface, const QString& method,
                                 const QVariantList& args,
                                 std::function<void(const QDBusMessage&, const QString&)> done, bool interactive)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Systemd::Service, path, interface, method);
    message.setArguments(args);
    send(message, std::move(done), interactive);
}

void SystemdServiceMonitor::send(QDBusMessage message, std::function<void(const QDBusMessage&, const QString&)> done,
                                 bool interactive)
{
    message.setInteractiveAuthorizationAllowed(interactive);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, interactive ? kInteractiveTimeout : kCallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        done(reply, reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString());
    });
}

void SystemdServiceMonitor::watch(const QString& serviceName)
{
    m_unit = serviceName.contains(QLatin1Char('.')) ? serviceName : serviceName + QStringLiteral(".service");
    if (!m_bus.isConnected()) {
        report(ServiceState::of(ServiceState::Kind::NoManager));
        return;
    }
    // systemd leaving or coming back to the bus (restarted, or no systemd at all).
    m_managerWatcher = new QDBusServiceWatcher(
        Systemd::Service, m_bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_managerWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        ++m_generation;  // answers still on their way come from the manager that left
        m_path.clear();
        report(ServiceState::of(ServiceState::Kind::NoManager));
    });
    connect(m_managerWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { attach(); });
    // Signals of the manager itself; Qt follows the name to whichever process owns it.
    m_bus.connect(Systemd::Service, Systemd::ManagerPath, Systemd::Manager, QStringLiteral("UnitFilesChanged"), this,
                  SLOT(onUnitFilesChanged()));
    m_bus.connect(Systemd::Service, Systemd::ManagerPath, Systemd::Manager, QStringLiteral("Reloading"), this,
                  SLOT(onReloading(bool)));
    attach();
}

void SystemdServiceMonitor::attach()
{
    const quint64 generation = ++m_generation;
    // Without a subscriber systemd sends no signals of its units.
    call(Systemd::ManagerPath, Systemd::Manager, QStringLiteral("Subscribe"), {}, [](const QDBusMessage&, const QString&) {});
    call(Systemd::ManagerPath, Systemd::Manager, QStringLiteral("LoadUnit"), {m_unit}, [this, generation](const QDBusMessage& reply, const QString& error) {
        if (generation != m_generation)
            return;
        if (!error.isEmpty()) {
            report(ServiceState::of(error == QLatin1String("org.freedesktop.systemd1.NoSuchUnit")
                                        ? ServiceState::Kind::NotInstalled : ServiceState::Kind::NoManager));
            return;
        }
        const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (path != m_connectedPath) {
            if (!m_connectedPath.isEmpty())
                m_bus.disconnect(Systemd::Service, m_connectedPath, Systemd::Properties, QStringLiteral("PropertiesChanged"), this,
                                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
            m_connectedPath = path;
            m_bus.connect(Systemd::Service, path, Systemd::Properties, QStringLiteral("PropertiesChanged"), this,
                          SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        }
        m_path = path;
        refresh();
    });
}

void SystemdServiceMonitor::onPropertiesChanged(const QString&, const QVariantMap&, const QStringList&)
{
    refresh();  // one read of both interfaces: the state from one moment
}

void SystemdServiceMonitor::onUnitFilesChanged()
{
    refresh();  // enabled or disabled, here or by another tool
}

void SystemdServiceMonitor::onReloading(bool active)
{
    if (!active)
        attach();  // the unit file may have gone or come: load the unit afresh
}

void SystemdServiceMonitor::refresh()
{
    if (m_path.isEmpty())
        return;
    const quint64 generation = m_generation;
    call(m_path, Systemd::Properties, QStringLiteral("GetAll"), {Systemd::Unit}, [this, generation](const QDBusMessage& unitReply, const QString& error) {
        if (!error.isEmpty() || generation != m_generation)
            return;  // gone meanwhile; the manager watcher reports what follows
        const QVariantMap unit = propertiesOf(unitReply);
        call(m_path, Systemd::Properties, QStringLiteral("GetAll"), {Systemd::ServiceInterface},
             [this, unit, generation](const QDBusMessage& serviceReply, const QString& serviceError) {
                 if (generation == m_generation)
                     report(stateOf(unit, serviceError.isEmpty() ? propertiesOf(serviceReply) : QVariantMap()));
             });
    });
}

void SystemdServiceMonitor::setStartWithSystem(bool enabled)
{
    auto refused = [this](const QDBusMessage& reply) {
        emit enableFailed(reply.errorMessage());
        m_reported = false;  // the check box shows the state again
        refresh();
    };
    if (m_throughHelper) {
        // The helper enables or disables its one unit and reloads; systemd's
        // UnitFilesChanged brings the new state.
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(TelvaraHelper::BusName),
                                                              QLatin1String(TelvaraHelper::ObjectPath),
                                                              QLatin1String(TelvaraHelper::Interface),
                                                              QStringLiteral("SetStartWithSystem"));
        message.setArguments({enabled});
        send(message, [this, refused](const QDBusMessage& reply, const QString& error) {
            if (!error.isEmpty())
                refused(reply);
            else
                refresh();
        }, true);
        return;
    }
    const QVariantList args = enabled ? QVariantList{QStringList{m_unit}, false, false} : QVariantList{QStringList{m_unit}, false};
    call(Systemd::ManagerPath, Systemd::Manager, enabled ? QStringLiteral("EnableUnitFiles") : QStringLiteral("DisableUnitFiles"), args,
         [this, refused](const QDBusMessage& reply, const QString& error) {
             if (!error.isEmpty()) {
                 refused(reply);
                 return;
             }
             call(Systemd::ManagerPath, Systemd::Manager, QStringLiteral("Reload"), {},
                  [this](const QDBusMessage&, const QString&) { refresh(); }, true);
         },
         true);
}
