/*
 * Turns a ServiceState into the status-line text: a fixed phrase per kind, plus the start time for
 * a running service when known, and the result and exit status for a failed one.
 */
#include "service/ServiceStateText.h"

#include <QLocale>

QString serviceStateText(const ServiceState& state)
{
    switch (state.kind) {
    case ServiceState::Kind::Running:
        // The start time is shown in local time in the locale's short format; an invalid time
        // drops the suffix.
        return state.since.isValid()
                   ? QStringLiteral("Service: running since %1")
                         .arg(QLocale().toString(state.since.toLocalTime(), QLocale::ShortFormat))
                   : QStringLiteral("Service: running");
    case ServiceState::Kind::Stopped: return QStringLiteral("Service: stopped");
    case ServiceState::Kind::Starting: return QStringLiteral("Service: starting...");
    case ServiceState::Kind::Stopping: return QStringLiteral("Service: stopping...");
    case ServiceState::Kind::Failed:
        // An empty result reads as unknown; result "exit-code" with status 1 gives "Service:
        // failed (exit-code, status 1)".
        return QStringLiteral("Service: failed (%1, status %2)")
            .arg(state.result.isEmpty() ? QStringLiteral("unknown") : state.result)
            .arg(state.exitStatus);
    case ServiceState::Kind::NotInstalled: return QStringLiteral("Service: not installed");
    case ServiceState::Kind::NoManager: return QStringLiteral("Service: no service manager");
    // Unknown, and any value not named above, yields an empty string.
    case ServiceState::Kind::Unknown: break;
    }
    return QString();
}
