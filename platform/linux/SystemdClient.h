#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class QObject;

// The names of systemd's D-Bus API that the service manager and the monitor use.
namespace Systemd {

inline const QString Service = QStringLiteral("org.freedesktop.systemd1");
inline const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
inline const QString Manager = QStringLiteral("org.freedesktop.systemd1.Manager");
inline const QString Unit = QStringLiteral("org.freedesktop.systemd1.Unit");
inline const QString ServiceInterface = QStringLiteral("org.freedesktop.systemd1.Service");
inline const QString Job = QStringLiteral("org.freedesktop.systemd1.Job");
inline const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

// The errors the window tells apart.
namespace Error {
inline const QString NoSuchUnit = QStringLiteral("org.freedesktop.systemd1.NoSuchUnit");
inline const QString UnitMasked = QStringLiteral("org.freedesktop.systemd1.UnitMasked");
inline const QString AccessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
inline const QString InteractiveAuthorizationRequired = QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired");
inline const QString NoReply = QStringLiteral("org.freedesktop.DBus.Error.NoReply");
inline const QString Timeout = QStringLiteral("org.freedesktop.DBus.Error.Timeout");
inline const QString ServiceUnknown = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
inline const QString NoServer = QStringLiteral("org.freedesktop.DBus.Error.NoServer");
inline const QString Disconnected = QStringLiteral("org.freedesktop.DBus.Error.Disconnected");
} // namespace Error

} // namespace Systemd

// One read of a unit's properties (GetAll of the Unit interface, and of the
// Service interface where it was read too).
struct SystemdUnitSnapshot {
    // What the unit is doing, from its ActiveState alone.
    enum class Activity { Stopped, Starting, Running, Stopping, Failed };

    bool notFound = false;        // LoadState "not-found": no unit file
    Activity activity = Activity::Stopped;
    qulonglong activeSinceUsec = 0; // ActiveEnterTimestamp
    // Whether it starts with the system; nothing for static, masked and the like.
    std::optional<bool> enabled;
    uint jobId = 0;               // 0: no job
    QString jobPath;
    QString result;               // the Service interface's Result
    int exitStatus = 0;           // the Service interface's ExecMainStatus

    static SystemdUnitSnapshot parse(const QVariantMap& unit, const QVariantMap& service = {});
};

// One connection to a systemd manager: the system's, the account's own
// (SessionBus), or one at a bus address (tests). Start, stop and enabling
// of the machine's unit go through the package's helper, which polkit
// authorises; the account's own manager is asked directly.
class SystemdClient {
public:
    static constexpr char SessionBus[] = "session";
    // Start, stop and enabling may wait for an administrator to authorise them.
    static constexpr int InteractiveCallTimeout = 120000;
    // Any other call: a manager that has not answered by then is not going to.
    static constexpr int CallTimeout = 5000;

    // A service "Name" is the unit "Name.service"; a name with a suffix is a unit's own.
    static QString unitName(const QString& serviceName);

    SystemdClient(QString busAddress, QString connectionName, int callTimeout = CallTimeout);
    ~SystemdClient();
    SystemdClient(const SystemdClient&) = delete;
    SystemdClient& operator=(const SystemdClient&) = delete;

    // Connects unless connected; on failure gives the bus's reason, and the
    // next call tries afresh.
    bool connect(QString* reason = nullptr);
    bool isConnected() const { return m_bus && m_bus->isConnected(); }
    QDBusConnection& bus() { return *m_bus; }
    bool throughHelper() const { return m_throughHelper; }

    static QDBusMessage managerCall(const QString& method, const QVariantList& args = {});
    static QDBusMessage getAll(const QString& path, const QString& interface);
    static QDBusMessage get(const QString& path, const QString& interface, const QString& property);
    static QDBusMessage helperCall(const QString& method, const QVariantList& args = {});

    // Asynchronous: `done` gets the reply or the error message, while context lives.
    void send(QDBusMessage message, bool interactive, QObject* context, std::function<void(const QDBusMessage&)> done);
    // Waits in an event loop of its own, so that the window paints; user
    // input waits until the answer is in, so no second request can start.
    QDBusMessage sendAndWait(QDBusMessage message, bool interactive);

private:
    int timeout(bool interactive) const { return interactive ? InteractiveCallTimeout : m_callTimeout; }

    QString m_address;
    QString m_connectionName;
    bool m_throughHelper;
    int m_callTimeout;
    std::optional<QDBusConnection> m_bus;
};
