#pragma once

#include "platform/ServiceManager.h"

class MessageBoxes;

// Queries, starts and stops a service through the service manager, waiting
// on the states it reports. Every handle opened is closed on every path.
class ServiceController {
public:
    // A wait gives up when the check point has not grown for the wait hint
    // plus this margin, and in any case after the service's own timeout plus it.
    static constexpr quint32 WaitMargin = 5000;
    // A wait hint of 0 would poll the manager as fast as it answers.
    static constexpr quint32 MinimumPoll = 50;

    ServiceController(IServiceManager& manager, IWaitClock& clock, MessageBoxes& boxes);

    bool ServiceQuery(const QString& machine, const QString& service, bool& running);
    bool ServiceStart(const QString& machine, const QString& service);
    bool ServiceStop(const QString& machine, const QString& service);

    // Whether the last operation failed because the manager did not answer.
    bool managerDidNotAnswer() const { return m_manager.lastError() == Scm::ErrorManagerNoAnswer; }
    // Whether the last operation failed because there is no service manager
    // to ask (no systemd, or no bus to reach it).
    bool managerUnavailable() const { return m_manager.lastError() == Scm::ErrorManagerUnavailable; }
    // The system's words for why the last operation failed.
    QString lastErrorText() const { return m_manager.errorText(m_manager.lastError()); }

private:
    bool waitForState(Scm::Handle service, Scm::Status& status, qint32 target, quint32 timeout);

    IServiceManager& m_manager;
    IWaitClock& m_clock;
    MessageBoxes& m_boxes;
};
