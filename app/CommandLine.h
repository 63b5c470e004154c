#pragma once

#include "platform/linux/SshConnection.h"

#include <optional>

// The program's command line, read before the window needs a display:
// --help and --version answer on standard output; an unknown option is a
// one-line error. Qt's own options (-platform, -style, ...) pass through.
struct StartOptions {
    bool perUser = false;             // --user: the account's own settings and service
    std::optional<SshTarget> host;    // --host: another machine's, over SSH
    QString hostText;                 // as typed, for the recent hosts
};
// An exit code when the program should end here, nothing to go on. A host
// that ssh could take as an option is refused here, before ssh runs.
std::optional<int> handleCommandLine(int argc, char* argv[], StartOptions& options);
