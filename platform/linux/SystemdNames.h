#pragma once

#include <QString>

// The names of systemd's D-Bus API that the service manager and the monitor use.
namespace Systemd {

inline const QString Service = QStringLiteral("org.freedesktop.systemd1");
inline const QString ManagerPath = QStringLiteral("/org/freedesktop/systemd1");
inline const QString Manager = QStringLiteral("org.freedesktop.systemd1.Manager");
inline const QString Unit = QStringLiteral("org.freedesktop.systemd1.Unit");
inline const QString ServiceInterface = QStringLiteral("org.freedesktop.systemd1.Service");
inline const QString Job = QStringLiteral("org.freedesktop.systemd1.Job");
inline const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace Systemd
