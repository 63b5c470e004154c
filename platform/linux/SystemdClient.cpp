/*
 * Builds D-Bus messages for systemd's manager, for its property interface and for the package's
 * helper, and sends them over one named connection that connect opens and, after a drop, reopens.
 * SystemdUnitSnapshot::parse turns the maps from GetAll replies into one value. send hands its
 * reply to a callback later, and sendAndWait waits for the reply in a local event loop. Both mark
 * the message for interactive authorisation and pick the timeout from that same flag. Without a
 * connection, both answer with a Disconnected error reply built locally instead of calling the
 * bus.
 */
#include "platform/linux/SystemdClient.h"

#include "platform/linux/HelperNames.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMetaObject>

namespace {

QDBusMessage notConnected(const QDBusMessage& message)
{
    // The reply is made from the caller's own message, so callers handle it like any bus error;
    // the service manager maps its name to ManagerUnavailable.
    return message.createErrorReply(Systemd::Error::Disconnected, QStringLiteral("Not connected to D-Bus server"));
}

} // namespace

SystemdUnitSnapshot SystemdUnitSnapshot::parse(const QVariantMap& unit, const QVariantMap& service)
{
    SystemdUnitSnapshot snap;
    // Only the exact value "not-found" sets notFound; any other LoadState leaves it false.
    snap.notFound = unit.value(QStringLiteral("LoadState")).toString() == QLatin1String("not-found");
    const QString active = unit.value(QStringLiteral("ActiveState")).toString();
    // "reloading" counts as running, since the unit stays active while it reloads.
    if (active == QLatin1String("active") || active == QLatin1String("reloading"))
        snap.activity = Activity::Running;
    else if (active == QLatin1String("activating"))
        snap.activity = Activity::Starting;
    else if (active == QLatin1String("deactivating"))
        snap.activity = Activity::Stopping;
    else if (active == QLatin1String("failed"))
        snap.activity = Activity::Failed;
    else
        snap.activity = Activity::Stopped;  // inactive, maintenance
    // The value is in microseconds since the epoch; an absent key gives 0, which the monitor reads
    // as no start time.
    snap.activeSinceUsec = unit.value(QStringLiteral("ActiveEnterTimestamp")).toULongLong();

    const QString file = unit.value(QStringLiteral("UnitFileState")).toString();
    // "enabled-runtime" counts as enabled; any value other than these three leaves the optional
    // empty rather than false.
    if (file == QLatin1String("enabled") || file == QLatin1String("enabled-runtime"))
        snap.enabled = true;
    else if (file == QLatin1String("disabled"))
        snap.enabled = false;

    const QDBusArgument job = unit.value(QStringLiteral("Job")).value<QDBusArgument>();
    // Only a structure value is read; anything else leaves jobId 0 and jobPath empty, which
    // readState treats as no job.
    if (job.currentType() == QDBusArgument::StructureType) {
        QDBusObjectPath jobPath;
        job.beginStructure();
        // The extraction order must match the (uint, object path) layout of the Job property.
        job >> snap.jobId >> jobPath;
        job.endStructure();
        snap.jobPath = jobPath.path();
    }

    // With the default empty service map, result stays empty and exitStatus stays 0.
    snap.result = service.value(QStringLiteral("Result")).toString();
    snap.exitStatus = service.value(QStringLiteral("ExecMainStatus")).toInt();
    return snap;
}

QString SystemdClient::unitName(const QString& serviceName)
{
    // For example, "sshd" becomes "sshd.service" and "foo.timer" stays as it is; any dot counts,
    // so "my.app" is also kept unchanged.
    return serviceName.contains(QLatin1Char('.')) ? serviceName : serviceName + QStringLiteral(".service");
}

// Every bus except the session bus, including the system bus (empty address) and test addresses,
// goes through the helper.
SystemdClient::SystemdClient(QString busAddress, QString connectionName, int callTimeout)
    : m_address(std::move(busAddress)),
      m_connectionName(std::move(connectionName)),
      m_throughHelper(m_address != QLatin1String(SessionBus)),
      m_callTimeout(callTimeout)
{
}

SystemdClient::~SystemdClient()
{
    // The connection is dropped by name only when this client holds one; each owner passes a name
    // that includes its own address, so clients do not share a connection.
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool SystemdClient::connect(QString* reason)
{
    // A connection that went (another machine's link dropped) is made anew.
    if (m_bus && !m_bus->isConnected()) {
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_bus.reset();
    }
    if (!m_bus) {
        // An empty address means the system bus, "session" means the session bus, and anything
        // else is used as a bus address.
        m_bus = m_address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, m_connectionName)
                : m_address == QLatin1String(SessionBus)
                    ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName)
                    : QDBusConnection::connectToBus(m_address, m_connectionName);
    }
    // connectToBus returns a connection object even when it fails; only isConnected tells the two
    // cases apart.
    if (m_bus->isConnected())
        return true;
    if (reason)
        *reason = m_bus->lastError().message();
    // Dropping the failed named connection makes the next connect try afresh, instead of getting
    // the same broken connection back under that name.
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_bus.reset();
    return false;
}

QDBusMessage SystemdClient::managerCall(const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Systemd::Service, Systemd::ManagerPath, Systemd::Manager, method);
    message.setArguments(args);
    return message;
}

QDBusMessage SystemdClient::getAll(const QString& path, const QString& interface)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Systemd::Service, path, Systemd::Properties, QStringLiteral("GetAll"));
    message.setArguments({interface});
    return message;
}

QDBusMessage SystemdClient::get(const QString& path, const QString& interface, const QString& property)
{
    QDBusMessage message = QDBusMessage::createMethodCall(Systemd::Service, path, Systemd::Properties, QStringLiteral("Get"));
    message.setArguments({interface, property});
    return message;
}

QDBusMessage SystemdClient::helperCall(const QString& method, const QVariantList& args)
{
    // The helper knows its one unit and its one job mode; it is told neither.
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(TelvaraHelper::BusName),
                                                          QLatin1String(TelvaraHelper::ObjectPath),
                                                          QLatin1String(TelvaraHelper::Interface), method);
    message.setArguments(args);
    return message;
}

void SystemdClient::send(QDBusMessage message, bool interactive, QObject* context,
                         std::function<void(const QDBusMessage&)> done)
{
    // The reply is queued, so done never runs inside send itself; callers see the same order as
    // with a reply from the bus.
    if (!m_bus) {
        // Answered later, as an answer from the bus would be.
        QMetaObject::invokeMethod(context, [reply = notConnected(message), done = std::move(done)] { done(reply); },
                                  Qt::QueuedConnection);
        return;
    }
    message.setInteractiveAuthorizationAllowed(interactive);
    // The watcher is parented to context, so if context is destroyed first the watcher goes with
    // it and done never runs.
    auto* watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(message, timeout(interactive)), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, done = std::move(done)] {
        // deleteLater is used because the watcher is still emitting its own signal here.
        watcher->deleteLater();
        done(watcher->reply());
    });
}

QDBusMessage SystemdClient::sendAndWait(QDBusMessage message, bool interactive)
{
    if (!m_bus)
        return notConnected(message);
    message.setInteractiveAuthorizationAllowed(interactive);
    // Interactive calls get InteractiveCallTimeout, which leaves time for an authorisation prompt;
    // all other calls get the timeout given at construction.
    QDBusPendingCallWatcher watcher(m_bus->asyncCall(message, timeout(interactive)));
    // A call that fails at once is already finished, so the loop is skipped; otherwise it would
    // wait for a signal that has already gone.
    if (!watcher.isFinished()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // Timers, painting and other D-Bus replies keep running during the wait, so callbacks from
        // send can fire before this returns.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return watcher.reply();
}
