#include "platform/linux/SystemdServiceMonitor.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>

namespace {

QVariantMap propertiesOf(const QDBusMessage& reply)
{
    return qdbus_cast<QVariantMap>(reply.arguments().value(0));
}

ServiceState stateOf(const SystemdUnitSnapshot& snap)
{
    using Activity = SystemdUnitSnapshot::Activity;
    ServiceState state;
    if (snap.notFound) {
        state.kind = ServiceState::Kind::NotInstalled;
        return state;
    }
    switch (snap.activity) {
    case Activity::Running:
        state.kind = ServiceState::Kind::Running;
        if (snap.activeSinceUsec > 0)
            state.since = QDateTime::fromMSecsSinceEpoch(qint64(snap.activeSinceUsec / 1000), Qt::UTC);
        break;
    case Activity::Starting: state.kind = ServiceState::Kind::Starting; break;
    case Activity::Stopping: state.kind = ServiceState::Kind::Stopping; break;
    case Activity::Failed:
        state.kind = ServiceState::Kind::Failed;
        state.result = snap.result;
        state.exitStatus = snap.exitStatus;
        break;
    case Activity::Stopped: state.kind = ServiceState::Kind::Stopped; break;
    }
    state.enabled = snap.enabled;
    return state;
}

} // namespace

SystemdServiceMonitor::SystemdServiceMonitor(QString busAddress, QObject* parent)
    : IServiceMonitor(parent),
      m_client(std::move(busAddress), QStringLiteral("telvara-monitor-%1").arg(quintptr(this)))
{
    m_client.connect();
}

SystemdServiceMonitor::~SystemdServiceMonitor() = default;

void SystemdServiceMonitor::report(const ServiceState& state)
{
    if (m_reported && state == m_last)
        return;
    m_reported = true;
    m_last = state;
    emit stateChanged(state);
}

void SystemdServiceMonitor::send(const QDBusMessage& message,
                                 std::function<void(const QDBusMessage&, const QString&)> done, bool interactive)
{
    m_client.send(message, interactive, this, [done = std::move(done)](const QDBusMessage& reply) {
        done(reply, reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString());
    });
}

void SystemdServiceMonitor::watch(const QString& serviceName)
{
    m_unit = SystemdClient::unitName(serviceName);
    // Watched again (another machine's link dropped and came back): what was
    // hooked to the old connection goes, and all is hooked to the new one.
    ++m_generation;
    delete m_managerWatcher;
    m_managerWatcher = nullptr;
    if (m_client.isConnected()) {
        m_client.bus().disconnect(Systemd::Service, Systemd::ManagerPath, Systemd::Manager,
                                  QStringLiteral("UnitFilesChanged"), this, SLOT(onUnitFilesChanged()));
        m_client.bus().disconnect(Systemd::Service, Systemd::ManagerPath, Systemd::Manager, QStringLiteral("Reloading"),
                                  this, SLOT(onReloading(bool)));
        if (!m_connectedPath.isEmpty())
            m_client.bus().disconnect(Systemd::Service, m_connectedPath, Systemd::Properties,
                                      QStringLiteral("PropertiesChanged"), this,
                                      SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }
    m_connectedPath.clear();
    if (!m_client.isConnected() && !m_client.connect()) {
        report(ServiceState::of(ServiceState::Kind::NoManager));
        return;
    }
    // systemd leaving or coming back to the bus (restarted, or no systemd at all).
    m_managerWatcher = new QDBusServiceWatcher(
        Systemd::Service, m_client.bus(), QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_managerWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        ++m_generation;  // answers still on their way come from the manager that left
        m_path.clear();
        report(ServiceState::of(ServiceState::Kind::NoManager));
    });
    connect(m_managerWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { attach(); });
    // Signals of the manager itself; Qt follows the name to whichever process owns it.
    m_client.bus().connect(Systemd::Service, Systemd::ManagerPath, Systemd::Manager, QStringLiteral("UnitFilesChanged"), this,
                  SLOT(onUnitFilesChanged()));
    m_client.bus().connect(Systemd::Service, Systemd::ManagerPath, Systemd::Manager, QStringLiteral("Reloading"), this,
                  SLOT(onReloading(bool)));
    attach();
}

void SystemdServiceMonitor::attach()
{
    const quint64 generation = ++m_generation;
    // Without a subscriber systemd sends no signals of its units.
    send(SystemdClient::managerCall(QStringLiteral("Subscribe")), [](const QDBusMessage&, const QString&) {});
    send(SystemdClient::managerCall(QStringLiteral("LoadUnit"), {m_unit}), [this, generation](const QDBusMessage& reply, const QString& error) {
        if (generation != m_generation)
            return;
        if (!error.isEmpty()) {
            report(ServiceState::of(error == Systemd::Error::NoSuchUnit
                                        ? ServiceState::Kind::NotInstalled : ServiceState::Kind::NoManager));
            return;
        }
        const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (path != m_connectedPath) {
            if (!m_connectedPath.isEmpty())
                m_client.bus().disconnect(Systemd::Service, m_connectedPath, Systemd::Properties, QStringLiteral("PropertiesChanged"), this,
                                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
            m_connectedPath = path;
            m_client.bus().connect(Systemd::Service, path, Systemd::Properties, QStringLiteral("PropertiesChanged"), this,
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
    send(SystemdClient::getAll(m_path, Systemd::Unit), [this, generation](const QDBusMessage& unitReply, const QString& error) {
        if (!error.isEmpty() || generation != m_generation)
            return;  // gone meanwhile; the manager watcher reports what follows
        const QVariantMap unit = propertiesOf(unitReply);
        send(SystemdClient::getAll(m_path, Systemd::ServiceInterface),
             [this, unit, generation](const QDBusMessage& serviceReply, const QString& serviceError) {
                 if (generation == m_generation)
                     report(stateOf(SystemdUnitSnapshot::parse(
                         unit, serviceError.isEmpty() ? propertiesOf(serviceReply) : QVariantMap())));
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
    if (m_client.throughHelper()) {
        // The helper enables or disables its one unit and reloads; systemd's
        // UnitFilesChanged brings the new state.
        send(SystemdClient::helperCall(QStringLiteral("SetStartWithSystem"), {enabled}), [this, refused](const QDBusMessage& reply, const QString& error) {
            if (!error.isEmpty())
                refused(reply);
            else
                refresh();
        }, true);
        return;
    }
    const QVariantList args = enabled ? QVariantList{QStringList{m_unit}, false, false} : QVariantList{QStringList{m_unit}, false};
    send(SystemdClient::managerCall(enabled ? QStringLiteral("EnableUnitFiles") : QStringLiteral("DisableUnitFiles"), args),
         [this, refused](const QDBusMessage& reply, const QString& error) {
             if (!error.isEmpty()) {
                 refused(reply);
                 return;
             }
             send(SystemdClient::managerCall(QStringLiteral("Reload")),
                  [this](const QDBusMessage&, const QString&) { refresh(); }, true);
         },
         true);
}
