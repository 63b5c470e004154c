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
        hookManager(false);
        hookUnit({});
    }
    m_hookedPath.clear();
    m_owner.clear();
    if (!m_client.isConnected() && !m_client.connect()) {
        report(ServiceState::of(ServiceState::Kind::NoManager));
        return;
    }
    // systemd leaving the bus, coming back, or handing its name to a new
    // process of itself (daemon-reexec): its signals come from the new owner.
    m_managerWatcher = new QDBusServiceWatcher(Systemd::Service, m_client.bus(), QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_managerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                m_owner = owner;
                if (!owner.isEmpty()) {
                    attach();
                    return;
                }
                ++m_generation;  // answers still on their way come from the manager that left
                m_path.clear();
                report(ServiceState::of(ServiceState::Kind::NoManager));
            });
    hookManager(true);
    attach();
}

// Signals are hooked from any sender and the slots take only the manager's,
// known by the unique name its answers come from. Hooking systemd's name
// instead has Qt ask the bus for the name's owner with a blocking call that
// aborts inside libdbus when the link has just gone (a dropped SSH link).
void SystemdServiceMonitor::hookManager(bool on)
{
    QDBusConnection& bus = m_client.bus();
    const auto hook = [&](const QString& signal, const char* slot) {
        if (on)
            bus.connect(QString(), Systemd::ManagerPath, Systemd::Manager, signal, this, slot);
        else
            bus.disconnect(QString(), Systemd::ManagerPath, Systemd::Manager, signal, this, slot);
    };
    hook(QStringLiteral("UnitFilesChanged"), SLOT(onUnitFilesChanged()));
    hook(QStringLiteral("Reloading"), SLOT(onReloading(bool)));
}

void SystemdServiceMonitor::hookUnit(const QString& path)
{
    QDBusConnection& bus = m_client.bus();
    const char* slot = SLOT(onPropertiesChanged(QString, QVariantMap, QStringList));
    if (!m_hookedPath.isEmpty())
        bus.disconnect(QString(), m_hookedPath, Systemd::Properties, QStringLiteral("PropertiesChanged"), this, slot);
    m_hookedPath = path;
    if (!path.isEmpty())
        bus.connect(QString(), path, Systemd::Properties, QStringLiteral("PropertiesChanged"), this, slot);
}

bool SystemdServiceMonitor::fromManager() const
{
    return calledFromDBus() && !m_owner.isEmpty() && message().service() == m_owner;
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
        m_owner = reply.service();
        m_path = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (m_path != m_hookedPath)
            hookUnit(m_path);
        refresh();
    });
}

void SystemdServiceMonitor::onPropertiesChanged(const QString&, const QVariantMap&, const QStringList&)
{
    if (fromManager())
        refresh();  // one read of both interfaces: the state from one moment
}

void SystemdServiceMonitor::onUnitFilesChanged()
{
    if (fromManager())
        refresh();  // enabled or disabled, here or by another tool
}

void SystemdServiceMonitor::onReloading(bool active)
{
    if (!active && fromManager())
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
