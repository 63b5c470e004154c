#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

// The service's state as the service manager reports it, live.
struct ServiceState {
    enum class Kind { Unknown, Running, Stopped, Starting, Stopping, Failed, NotInstalled, NoManager };
    Kind kind = Kind::Unknown;
    QDateTime since;      // Running: when it became active
    QString result;       // Failed: the manager's word for how it ended, e.g. "exit-code"
    int exitStatus = 0;   // Failed: the program's exit status (or the signal that ended it)
    // Whether the service starts with the system; nothing when it cannot be
    // enabled at all (not installed, static, masked).
    std::optional<bool> enabled;
    bool operator==(const ServiceState&) const = default;
    static ServiceState of(Kind kind)
    {
        ServiceState state;
        state.kind = kind;
        return state;
    }
};

// Watches one service and reports every change of its state, as it happens,
// without polling; switches whether it starts with the system.
class IServiceMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~IServiceMonitor() override = default;

    // Starts watching the service; its current state follows as stateChanged.
    virtual void watch(const QString& serviceName) = 0;
    // Asks for the service to start with the system or not; the new state
    // follows as stateChanged, a refusal as enableFailed.
    virtual void setStartWithSystem(bool enabled) = 0;

signals:
    void stateChanged(const ServiceState& state);
    void enableFailed(const QString& message);
};
