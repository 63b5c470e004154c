/*
 * Implements the classic service-manager interface over systemd's D-Bus API, with each call waited
 * on through SystemdClient::sendAndWait. openManager connects and returns a manager handle.
 * openService loads the unit, checks that a unit file exists, and returns a service handle holding
 * the unit's object path and the access it was granted. queryStatus, start and control check the
 * handle through service(), then read the state with readState, which maps one Unit GetAll, plus
 * the job's type, to Running, Stopped or a pending state. Every failure goes through fail, which
 * records lastError and the text that errorText later returns.
 */
#include "platform/linux/SystemdServiceManager.h"

#include "platform/linux/HelperNames.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

constexpr quint32 kDefaultTimeout = 90000;  // systemd's default start and stop timeout
constexpr quint32 kLongestTimeout = 600000; // a unit without a timeout is not waited on for ever

// The table is built once, on the first call. Both authorisation errors become access denied, and
// any name not listed becomes ErrorGeneralFailure.
quint32 codeForDBusError(const QString& name)
{
    static const QHash<QString, quint32> codes = {
        {Systemd::Error::NoSuchUnit, Scm::ErrorServiceDoesNotExist},
        {Systemd::Error::AccessDenied, Scm::ErrorAccessDenied},
        {Systemd::Error::InteractiveAuthorizationRequired, Scm::ErrorAccessDenied},
        {Systemd::Error::UnitMasked, Scm::ErrorServiceDisabled},
        {Systemd::Error::NoReply, Scm::ErrorManagerNoAnswer},
        {Systemd::Error::Timeout, Scm::ErrorManagerNoAnswer},
        {Systemd::Error::ServiceUnknown, Scm::ErrorManagerUnavailable},
        {Systemd::Error::NoServer, Scm::ErrorManagerUnavailable},
        {Systemd::Error::Disconnected, Scm::ErrorManagerUnavailable},
    };
    return codes.value(name, Scm::ErrorGeneralFailure);
}

QString defaultText(quint32 code)
{
    // Fallback wording for when the bus gave no text for a code; an unlisted code shows its
    // number.
    switch (code) {
    case Scm::ErrorAccessDenied: return QStringLiteral("Access is denied.");
    case Scm::ErrorServiceRequestTimeout: return QStringLiteral("The service did not respond to the start or control request in a timely fashion.");
    case Scm::ErrorServiceAlreadyRunning: return QStringLiteral("An instance of the service is already running.");
    case Scm::ErrorServiceDisabled: return QStringLiteral("The service cannot be started, either because it is disabled or because it has no enabled devices associated with it.");
    case Scm::ErrorServiceDoesNotExist: return QStringLiteral("The specified service does not exist as an installed service.");
    case Scm::ErrorServiceCannotAcceptControl: return QStringLiteral("The service cannot accept control messages at this time.");
    case Scm::ErrorServiceNotActive: return QStringLiteral("The service has not been started.");
    case Scm::ErrorManagerUnavailable: return QStringLiteral("The service manager is unavailable.");
    case Scm::ErrorManagerNoAnswer: return QStringLiteral("The service manager did not answer");
    default: return QStringLiteral("The service manager failed (error %1).").arg(code);
    }
}

// Running, stopped or pending, from systemd's view of the unit and its job.
qint32 stateOf(SystemdUnitSnapshot::Activity activity, const QString& jobType)
{
    using Activity = SystemdUnitSnapshot::Activity;
    switch (activity) {
    case Activity::Starting: return Scm::StartPending;
    case Activity::Stopping: return Scm::StopPending;
    // A running unit with a queued stop job already counts as stopping.
    case Activity::Running: return jobType == QLatin1String("stop") ? Scm::StopPending : Scm::Running;
    case Activity::Stopped:
    // A failed unit falls through and reads as Stopped, so start accepts it and control refuses it
    // as not active.
    case Activity::Failed: break;
    }
    // Right after StartUnit the unit still reads inactive, with the start job queued.
    return jobType == QLatin1String("start") || jobType == QLatin1String("restart") ? Scm::StartPending : Scm::Stopped;
}

} // namespace

SystemdServiceManager::SystemdServiceManager(QString busAddress, int callTimeout)
    : m_client(std::move(busAddress), QStringLiteral("telvara-systemd-%1").arg(quintptr(this)), callTimeout)
{
}

SystemdServiceManager::~SystemdServiceManager() = default;

bool SystemdServiceManager::fail(quint32 code, const QString& text)
{
    // One text is kept per code, so errorText(code) gives the words of the latest failure with
    // that code. The function returns false so that callers can write return fail(...).
    m_lastError = code;
    m_errorTexts.insert(code, text.isEmpty() ? defaultText(code) : text);
    return false;
}

QString SystemdServiceManager::errorText(quint32 code) const
{
    // A code that has never failed here gets its default text.
    return m_errorTexts.value(code, defaultText(code));
}

std::optional<QDBusMessage> SystemdServiceManager::startOrStop(const Handle& unit, bool start)
{
    // On the session bus the manager is called directly with job mode "replace". Otherwise the
    // helper is called without arguments. Both calls are interactive, so they get the long
    // timeout.
    if (!m_client.throughHelper())
        return send(SystemdClient::managerCall(start ? QStringLiteral("StartUnit") : QStringLiteral("StopUnit"),
                                               {unit.unit, QStringLiteral("replace")}),
                    true);
    return send(SystemdClient::helperCall(start ? QStringLiteral("Start") : QStringLiteral("Stop")), true);
}

std::optional<QDBusMessage> SystemdServiceManager::send(const QDBusMessage& message, bool interactive)
{
    const QDBusMessage reply = m_client.sendAndWait(message, interactive);
    // Every non-reply counts as a failure, including the Disconnected reply that the client builds
    // when it has no connection.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const quint32 code = codeForDBusError(reply.errorName());
        // The bus's own words for a missing answer say nothing to an administrator.
        QString text = code == Scm::ErrorManagerNoAnswer ? QString() : reply.errorMessage();
        // A helper that is not installed shows as ServiceUnknown for the helper's bus name; the
        // code stays ManagerUnavailable, but the text says what to do.
        if (message.service() == QLatin1String(TelvaraHelper::BusName) && reply.errorName() == Systemd::Error::ServiceUnknown)
            text = QStringLiteral("The package's helper %1 is not installed; reinstall the telvara package.")
                       .arg(QLatin1String(TelvaraHelper::BusName));
        fail(code, text);
        return std::nullopt;
    }
    return reply;
}

Scm::Handle SystemdServiceManager::openManager(const QString& machine, quint32)
{
    // Only an empty machine name is accepted.
    if (!machine.isEmpty()) {
        fail(Scm::ErrorManagerUnavailable, QStringLiteral("Only the local machine's services can be managed."));
        return 0;
    }
    QString reason;
    // Each openManager call reconnects if the link dropped; the bus's reason becomes the error
    // text.
    if (!m_client.connect(&reason)) {
        fail(Scm::ErrorManagerUnavailable, reason);
        return 0;
    }
    // Handles start at 1 and only grow, so 0 can mean failure and a closed number is not handed
    // out again. A Handle with isService false marks a manager handle.
    const Scm::Handle handle = m_nextHandle++;
    m_handles.emplace(handle, Handle{});
    return handle;
}

Scm::Handle SystemdServiceManager::openService(Scm::Handle manager, const QString& name, quint32 access)
{
    const auto owner = m_handles.find(manager);
    // A service handle cannot stand in for a manager handle.
    if (owner == m_handles.end() || owner->second.isService) {
        fail(Scm::ErrorGeneralFailure, QStringLiteral("The handle is invalid."));
        return 0;
    }
    Handle service;
    service.isService = true;
    service.access = access;
    // For example, the name "sshd" gives the unit "sshd.service".
    service.unit = SystemdClient::unitName(name);
    // LoadUnit, unlike GetUnit, also answers for a unit that is not loaded yet.
    const auto loaded = send(SystemdClient::managerCall(QStringLiteral("LoadUnit"), {service.unit}));
    if (!loaded)
        return 0;
    // The reply's first argument is the unit's object path, which every later read of this handle
    // uses.
    service.unitPath = loaded->arguments().value(0).value<QDBusObjectPath>().path();
    // LoadUnit also succeeds for a unit that has no file, so LoadState is what tells that it is
    // missing.
    const auto props = send(SystemdClient::get(service.unitPath, Systemd::Unit, QStringLiteral("LoadState")));
    if (!props)
        return 0;
    if (props->arguments().value(0).value<QDBusVariant>().variant().toString() == QLatin1String("not-found")) {
        fail(Scm::ErrorServiceDoesNotExist, QStringLiteral("Unit %1 not found.").arg(service.unit));
        return 0;
    }
    const Scm::Handle handle = m_nextHandle++;
    m_handles.emplace(handle, std::move(service));
    return handle;
}

SystemdServiceManager::Handle* SystemdServiceManager::service(Scm::Handle handle, quint32 access)
{
    const auto it = m_handles.find(handle);
    // Manager handles are rejected here, because they carry no unit.
    if (it == m_handles.end() || !it->second.isService) {
        fail(Scm::ErrorGeneralFailure, QStringLiteral("The handle is invalid."));
        return nullptr;
    }
    // Every requested bit must have been granted at openService. For example, a handle opened with
    // QueryStatus only fails start with access denied. An access of 0 only checks that the handle
    // is a service.
    if ((it->second.access & access) != access) {
        fail(Scm::ErrorAccessDenied);
        return nullptr;
    }
    return &it->second;
}

std::optional<qint32> SystemdServiceManager::readState(Handle& service)
{
    // One GetAll per read: the unit's state and its job from the same moment.
    // A job can finish between that read and the read of its type; read again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto reply = send(SystemdClient::getAll(service.unitPath, Systemd::Unit));
        if (!reply)
            return std::nullopt;
        const auto snap = SystemdUnitSnapshot::parse(qdbus_cast<QVariantMap>(reply->arguments().value(0)));
        QString jobType;
        // jobId 0 means no job; jobType then stays empty, and stateOf works from the activity
        // alone.
        if (snap.jobId != 0) {
            const auto typeReply = send(SystemdClient::get(snap.jobPath, Systemd::Job, QStringLiteral("JobType")));
            // A manager that did not answer is a real failure, not a job that has gone, so the
            // read ends instead of trying again.
            if (!typeReply && m_lastError == Scm::ErrorManagerNoAnswer)
                return std::nullopt;
            if (!typeReply)
                continue;  // the job has gone: take a new snapshot
            jobType = typeReply->arguments().value(0).value<QDBusVariant>().variant().toString();
        }
        return stateOf(snap.activity, jobType);
    }
    // This is reached only after three reads in a row each found a job that vanished before its
    // type could be read.
    fail(Scm::ErrorGeneralFailure, QStringLiteral("The unit's state kept changing while it was read."));
    return std::nullopt;
}

void SystemdServiceManager::report(Handle& service, qint32 state, Scm::Status& status)
{
    const bool pending = state == Scm::StartPending || state == Scm::StopPending;
    // checkPoint counts reads in a row in the same pending state. For example, three StartPending
    // reads give 1, 2 and 3; a switch to StopPending starts again at 1; a settled state resets it
    // to 0.
    service.checkPoint = pending ? (state == service.pendingState ? service.checkPoint + 1 : 1) : 0;
    service.pendingState = pending ? state : Scm::StateNotRead;
    status.currentState = state;
    status.checkPoint = service.checkPoint;
    // While an operation is pending, waitHint asks the caller to read again after PollInterval
    // milliseconds.
    status.waitHint = pending ? PollInterval : 0;
}

bool SystemdServiceManager::queryStatus(Scm::Handle handle, Scm::Status& status)
{
    // Needs QueryStatus access.
    Handle* unit = service(handle, Scm::QueryStatus);
    if (!unit)
        return false;
    const auto state = readState(*unit);
    if (!state)
        return false;
    report(*unit, *state, status);
    return true;
}

bool SystemdServiceManager::start(Scm::Handle handle)
{
    Handle* unit = service(handle, Scm::Start);
    if (!unit)
        return false;
    // systemd accepts starting an active unit; a classic manager refuses it.
    const auto state = readState(*unit);
    if (!state)
        return false;
    // Any state other than Stopped, whether running or pending, is refused as already running.
    if (*state != Scm::Stopped)
        return fail(Scm::ErrorServiceAlreadyRunning);
    // Success only means the request was accepted; the caller follows the job through queryStatus.
    return startOrStop(*unit, true).has_value();
}

bool SystemdServiceManager::control(Scm::Handle handle, quint32 control, Scm::Status& status)
{
    // Stop access is checked before the control code, so a handle without it gets access denied
    // even for an unsupported control.
    Handle* unit = service(handle, Scm::Stop);
    if (!unit)
        return false;
    if (control != Scm::ControlStop)
        return fail(Scm::ErrorServiceCannotAcceptControl);
    const auto state = readState(*unit);
    if (!state)
        return false;
    // status is filled in before the refusals below, so a refused caller still sees the current
    // state.
    report(*unit, *state, status);
    // systemd accepts stopping an inactive unit; a classic manager refuses it
    // with the stopped status.
    if (*state == Scm::Stopped)
        return fail(Scm::ErrorServiceNotActive);
    // A stop that is already under way is refused rather than queued a second time.
    if (*state == Scm::StopPending)
        return fail(Scm::ErrorServiceCannotAcceptControl);
    if (!startOrStop(*unit, false))
        return false;
    // A second read picks up the queued stop job. If that read fails, the stop still counts as
    // sent and status keeps the first read.
    const auto after = readState(*unit);
    if (after)
        report(*unit, *after, status);
    return true;
}

bool SystemdServiceManager::close(Scm::Handle handle)
{
    // An unknown or already closed handle fails. Closing a manager handle leaves its service
    // handles open.
    if (m_handles.erase(handle) == 0)
        return fail(Scm::ErrorGeneralFailure, QStringLiteral("The handle is invalid."));
    return true;
}

quint32 SystemdServiceManager::operationTimeout(Scm::Handle handle, bool starting)
{
    // An access of 0 accepts any service handle; any failure falls back to the default timeout.
    Handle* unit = service(handle, 0);
    if (!unit)
        return kDefaultTimeout;
    const auto reply = send(SystemdClient::get(unit->unitPath, Systemd::ServiceInterface,
                                               starting ? QStringLiteral("TimeoutStartUSec") : QStringLiteral("TimeoutStopUSec")));
    if (!reply)
        return kDefaultTimeout;
    const qulonglong usec = reply->arguments().value(0).value<QDBusVariant>().variant().toULongLong();
    // systemd gives microseconds; for example, 90000000 µs becomes 90000 ms, and a 20-minute
    // timeout (1200000 ms) is capped to kLongestTimeout.
    return quint32(qMin<qulonglong>(usec / 1000, kLongestTimeout));
}
