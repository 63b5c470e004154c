#pragma once

#include "platform/ServiceManager.h"

#include <deque>
#include <set>

// A scripted service manager. The service is in `current`; a start or a stop
// that the manager accepts queues the statuses that the following reads return
// one by one (the last one stays).
class FakeServiceManager : public IServiceManager {
public:
    bool managerAvailable = true;
    bool installed = true;
    bool answers = true;  // false: the manager is there but does not answer
    quint32 openErrorForChanges = 0;  // non-zero: opening for start or stop fails with it
    Scm::Status current{Scm::Stopped, 0, 0};
    std::deque<Scm::Status> afterStart{{Scm::Running, 0, 0}};
    std::deque<Scm::Status> afterStop{{Scm::Stopped, 0, 0}};
    bool failReads = false;
    bool denyChanges = false;  // the right to start or stop is refused when asked, not at the open
    quint32 timeout = 30000;

    int starts = 0;
    int stops = 0;
    int reads = 0;
    int opened = 0;
    std::set<Scm::Handle> openHandles;

    Scm::Handle openManager(const QString& machine, quint32 access) override;
    Scm::Handle openService(Scm::Handle manager, const QString& name, quint32 access) override;
    bool queryStatus(Scm::Handle service, Scm::Status& status) override;
    bool start(Scm::Handle service) override;
    bool control(Scm::Handle service, quint32 control, Scm::Status& status) override;
    bool close(Scm::Handle handle) override;
    quint32 lastError() const override { return m_lastError; }
    QString errorText(quint32 code) const override;
    quint32 operationTimeout(Scm::Handle, bool) override { return timeout; }

private:
    Scm::Handle newHandle();
    std::deque<Scm::Status> m_pending;
    quint32 m_lastError = 0;
    Scm::Handle m_next = 100;
};

// Virtual time: sleeping only moves the clock.
class FakeClock : public IWaitClock {
public:
    void sleep(quint32 milliseconds) override
    {
        now += milliseconds;
        ++sleeps;
    }
    qint64 elapsed() const override { return now; }
    qint64 now = 0;
    int sleeps = 0;
};
