/*
 * Handles are numbered from m_next and stay in openHandles until close(); opened counts every
 * handle given out. Status reads return current, which start() and control() steer by loading
 * afterStart or afterStop into a queue that each read advances. Public flags choose which calls
 * fail and with which Scm code, and errorText turns codes into messages.
 */
#include "fakes/FakeServiceManager.h"
#include "support/UserTexts.h"

Scm::Handle FakeServiceManager::newHandle()
{
    const Scm::Handle handle = m_next++;
    openHandles.insert(handle);
    ++opened;
    return handle;
}

Scm::Handle FakeServiceManager::openManager(const QString&, quint32)
{
    if (!managerAvailable) {
        m_lastError = Scm::ErrorManagerUnavailable;
        return 0;
    }
    return newHandle();
}

Scm::Handle FakeServiceManager::openService(Scm::Handle manager, const QString&, quint32 access)
{
    if (!answers) {
        m_lastError = Scm::ErrorManagerNoAnswer;
        return 0;
    }
    // Checks run in order: no answer first, then an unknown manager or an uninstalled service, and
    // only a request for Start or Stop access meets openErrorForChanges.
    if (!openHandles.count(manager) || !installed) {
        m_lastError = Scm::ErrorServiceDoesNotExist;
        return 0;
    }
    if (openErrorForChanges && (access & (Scm::Start | Scm::Stop))) {
        m_lastError = openErrorForChanges;
        return 0;
    }
    return newHandle();
}

bool FakeServiceManager::queryStatus(Scm::Handle service, Scm::Status& status)
{
    ++reads;
    if (failReads || !openHandles.count(service))
        return false;
    // Each read takes the next queued state but keeps the last one: with a queue of A then B,
    // reads give A, B, B, B and so on.
    if (!m_pending.empty()) {
        current = m_pending.front();
        if (m_pending.size() > 1)
            m_pending.pop_front();
    }
    status = current;
    return true;
}

bool FakeServiceManager::start(Scm::Handle service)
{
    if (denyChanges) {
        m_lastError = Scm::ErrorAccessDenied;
        return false;
    }
    // An unknown handle also reports the service as already running; denyChanges is checked before
    // both.
    if (!openHandles.count(service) || current.currentState != Scm::Stopped) {
        m_lastError = Scm::ErrorServiceAlreadyRunning;
        return false;
    }
    ++starts;
    m_pending = afterStart;
    return true;
}

bool FakeServiceManager::control(Scm::Handle service, quint32, Scm::Status& status)
{
    if (!openHandles.count(service))
        return false;
    if (denyChanges) {
        m_lastError = Scm::ErrorAccessDenied;
        return false;
    }
    status = current;
    if (current.currentState == Scm::Stopped) {
        m_lastError = Scm::ErrorServiceNotActive;
        return false;
    }
    ++stops;
    m_pending = afterStop;
    return true;
}

bool FakeServiceManager::close(Scm::Handle handle)
{
    return openHandles.erase(handle) == 1;
}

QString FakeServiceManager::errorText(quint32 code) const
{
    switch (code) {
    case Scm::ErrorAccessDenied: return UserText::kAccessDenied;
    case Scm::ErrorServiceDoesNotExist: return UserText::kUnitNotFound;
    case Scm::ErrorManagerUnavailable: return QStringLiteral("The name org.freedesktop.systemd1 was not provided by any .service files");
    default: return QStringLiteral("Service error %1.").arg(code);
    }
}
