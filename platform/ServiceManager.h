#pragma once

#include <QString>
#include <QtGlobal>

// The service manager, shaped like the classic service control manager: open
// the manager, open a service with access rights, query its status, start
// it, send it a control, close each handle; the system's text for an error.
namespace Scm {

using Handle = quintptr;  // 0: none

// Service states.
inline constexpr qint32 StateNotRead = -1;  // matches no real state
inline constexpr qint32 Stopped = 1;
inline constexpr qint32 StartPending = 2;
inline constexpr qint32 StopPending = 3;
inline constexpr qint32 Running = 4;

// Access rights.
inline constexpr quint32 ManagerConnect = 0x0001;
inline constexpr quint32 QueryStatus = 0x0004;
inline constexpr quint32 Start = 0x0010;
inline constexpr quint32 Stop = 0x0020;

inline constexpr quint32 ControlStop = 1;

// Error codes.
inline constexpr quint32 ErrorAccessDenied = 5;
inline constexpr quint32 ErrorGeneralFailure = 31;
inline constexpr quint32 ErrorServiceRequestTimeout = 1053;
inline constexpr quint32 ErrorServiceAlreadyRunning = 1056;
inline constexpr quint32 ErrorServiceDisabled = 1058;
inline constexpr quint32 ErrorServiceDoesNotExist = 1060;
inline constexpr quint32 ErrorServiceCannotAcceptControl = 1061;
inline constexpr quint32 ErrorServiceNotActive = 1062;
inline constexpr quint32 ErrorManagerUnavailable = 1722;
inline constexpr quint32 ErrorManagerNoAnswer = 1460;  // a manager that is there but does not answer

struct Status {
    qint32 currentState = StateNotRead;
    quint32 checkPoint = 0;  // grows while an operation is pending
    quint32 waitHint = 0;    // milliseconds until the next report is due
};

} // namespace Scm

class IServiceManager {
public:
    virtual ~IServiceManager() = default;

    virtual Scm::Handle openManager(const QString& machine, quint32 access) = 0;
    virtual Scm::Handle openService(Scm::Handle manager, const QString& name, quint32 access) = 0;
    virtual bool queryStatus(Scm::Handle service, Scm::Status& status) = 0;
    virtual bool start(Scm::Handle service) = 0;
    // A refused control still fills status when the manager reports one.
    virtual bool control(Scm::Handle service, quint32 control, Scm::Status& status) = 0;
    virtual bool close(Scm::Handle handle) = 0;
    virtual quint32 lastError() const = 0;
    virtual QString errorText(quint32 code) const = 0;
    // How long a start or stop of the service may take in all, in milliseconds.
    virtual quint32 operationTimeout(Scm::Handle service, bool starting) = 0;
};

// The wait's clock: sleeping keeps the window painting.
class IWaitClock {
public:
    virtual ~IWaitClock() = default;
    virtual void sleep(quint32 milliseconds) = 0;
    virtual qint64 elapsed() const = 0;  // milliseconds since any fixed point
};
