#pragma once

#include <optional>

// The program's command line, read before the window needs a display:
// --help and --version answer on standard output; an unknown option is a
// one-line error. Qt's own options (-platform, -style, ...) pass through.
// An exit code when the program should end here, nothing to go on; perUser
// tells whether --user asks for per-user mode.
std::optional<int> handleCommandLine(int argc, char* argv[], bool& perUser);
