#pragma once

#include "machine/BridgeNames.h"
#include "machine/RemoteMachineFiles.h"

#include <memory>

class SshConnection;

struct RemoteServer {
    std::unique_ptr<RemoteMachineFiles> files;  // null when not connected
    QString why;                                // then: what went wrong, and what to do
};

// Logs in to the server over `ssh` and starts its file bridge (`bridge`, the
// package's by default); says why not in words that tell what to do: no
// login, no bridge on the server, a bridge of another version.
RemoteServer connectToServer(SshConnection& ssh, const QString& bridge = QLatin1String(TelvaraBridge::Program));
// After a drop: logs in again and greets the bridge of `files` anew; why not,
// or nothing.
QString reconnectToServer(SshConnection& ssh, RemoteMachineFiles& files);
