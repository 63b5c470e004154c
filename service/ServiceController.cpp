/*
 * Drives a service through an IServiceManager: each public method opens the manager, then the
 * service with only the rights it needs, and HandleGuard closes both on every return. Start and
 * stop send one request, read the status again, then poll in waitForState until the target state
 * is reached or progress stalls. The injected clock does the sleeping and timing. Failures the
 * user should know about are shown through MessageBoxes, using the manager's lastError.
 */
#include "service/ServiceController.h"

#include "platform/MessageBoxes.h"

namespace {

// Closes a manager or service handle when it goes out of scope.
class HandleGuard {
public:
    // A zero handle means the open failed; the guard then closes nothing.
    HandleGuard(IServiceManager& manager, Scm::Handle handle) : m_manager(manager), m_handle(handle) {}
    ~HandleGuard()
    {
        if (m_handle)
            m_manager.close(m_handle);
    }
    // Copying is deleted so that one handle can never be closed twice.
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    explicit operator bool() const { return m_handle != 0; }
    Scm::Handle get() const { return m_handle; }

private:
    IServiceManager& m_manager;
    Scm::Handle m_handle;
};

const QString kNeedAdmin = QStringLiteral("You need admin privileges");

} // namespace

ServiceController::ServiceController(IServiceManager& manager, IWaitClock& clock, MessageBoxes& boxes)
    : m_manager(manager), m_clock(clock), m_boxes(boxes)
{
}

bool ServiceController::ServiceQuery(const QString& machine, const QString& service, bool& running)
{
    // running is cleared first, so a caller that reads it after a false return sees false rather
    // than an old value.
    running = false;
    const HandleGuard manager(m_manager, m_manager.openManager(machine, Scm::ManagerConnect));
    if (!manager)
        return false;
    // Guards are destroyed in reverse order, so the service handle closes before the manager
    // handle it was opened from.
    const HandleGuard handle(m_manager, m_manager.openService(manager.get(), service, Scm::QueryStatus));
    Scm::Status status;
    if (!handle || !m_manager.queryStatus(handle.get(), status))
        return false;
    // Only Running counts: a starting or stopping service gives running false with a true return.
    running = status.currentState == Scm::Running;
    return true;
}

bool ServiceController::ServiceStart(const QString& machine, const QString& service)
{
    const HandleGuard manager(m_manager, m_manager.openManager(machine, Scm::ManagerConnect));
    if (!manager)
        return false;
    const HandleGuard handle(m_manager, m_manager.openService(manager.get(), service, Scm::Start | Scm::QueryStatus));
    if (!handle) {
        m_boxes.plain(m_manager.errorText(m_manager.lastError()));
        return false;
    }
    // A service that already runs refuses the start; that failure passes
    // silently. A manager that checks the right to start only now (systemd
    // asks polkit when the start is requested) reports it as the open would.
    if (!m_manager.start(handle.get())) {
        if (m_manager.lastError() == Scm::ErrorAccessDenied || managerDidNotAnswer())
            m_boxes.plain(m_manager.errorText(m_manager.lastError()));
        return false;
    }
    Scm::Status status;
    if (!m_manager.queryStatus(handle.get(), status))
        return false;
    // The wait starts from the status read after the request; operationTimeout is asked with true
    // here and false in ServiceStop.
    return waitForState(handle.get(), status, Scm::Running, m_manager.operationTimeout(handle.get(), true));
}

bool ServiceController::ServiceStop(const QString& machine, const QString& service)
{
    const HandleGuard manager(m_manager, m_manager.openManager(machine, Scm::ManagerConnect));
    if (!manager) {
        m_boxes.plain(kNeedAdmin);
        return false;
    }
    const HandleGuard handle(m_manager, m_manager.openService(manager.get(), service, Scm::Stop | Scm::QueryStatus));
    if (!handle) {
        // A manager that did not answer gets its own message; any other open failure is reported
        // as missing admin rights.
        m_boxes.plain(managerDidNotAnswer() ? m_manager.errorText(Scm::ErrorManagerNoAnswer) : kNeedAdmin);
        return false;
    }
    // A stopped service refuses the stop with its stopped status, and so counts as stopped.
    Scm::Status controlled;
    if (!m_manager.control(handle.get(), Scm::ControlStop, controlled)) {
        if (m_manager.lastError() == Scm::ErrorAccessDenied) {
            m_boxes.plain(kNeedAdmin);  // the right to stop, checked only now
            return false;
        }
        if (managerDidNotAnswer()) {
            m_boxes.plain(m_manager.errorText(Scm::ErrorManagerNoAnswer));
            return false;
        }
        return controlled.currentState == Scm::Stopped;
    }
    Scm::Status status;
    if (!m_manager.queryStatus(handle.get(), status))
        return controlled.currentState == Scm::Stopped;
    return waitForState(handle.get(), status, Scm::Stopped, m_manager.operationTimeout(handle.get(), false));
}

// Polls until status reaches target, sleeping the service's wait hint (at least MinimumPoll)
// between queries. It gives up when a query fails, when the check point goes down, when it stays
// the same longer than hint plus WaitMargin, or when the whole wait exceeds timeout plus
// WaitMargin. Example: hint 2000 and timeout 30000 end the wait after 7000 ms without progress, or
// 35000 ms in all. Returns whether the last state read is target; status is updated for the
// caller.
bool ServiceController::waitForState(Scm::Handle service, Scm::Status& status, qint32 target, quint32 timeout)
{
    const qint64 started = m_clock.elapsed();
    qint64 lastProgress = started;
    while (status.currentState != target) {
        const quint32 checkPoint = status.checkPoint;
        const quint32 hint = status.waitHint;
        m_clock.sleep(qMax(hint, MinimumPoll));
        if (!m_manager.queryStatus(service, status)) {
            if (managerDidNotAnswer())
                m_boxes.plain(m_manager.errorText(Scm::ErrorManagerNoAnswer));
            break;
        }
        // A check point that goes down ends the wait at once.
        if (status.checkPoint < checkPoint)
            break;
        const qint64 now = m_clock.elapsed();
        // A growing check point counts as progress and restarts the stall timer; the stall test
        // uses the hint read before this sleep.
        if (status.checkPoint > checkPoint)
            lastProgress = now;
        else if (status.currentState != target && now - lastProgress > qint64(hint) + WaitMargin)
            break;  // no progress reported in time
        if (status.currentState != target && now - started > qint64(timeout) + WaitMargin)
            break;  // longer than the service may take at all
    }
    return status.currentState == target;
}
