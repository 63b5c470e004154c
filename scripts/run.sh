#!/usr/bin/env bash
# Installs what is missing, builds the program and starts the window: on the
# machine-wide settings when the package has set them up and this account may
# change them, otherwise in per-user mode on the account's own folder and its
# own service manager. It never creates machine-wide folders or accounts.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run build
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTELVARA_TESTS=OFF
cmake --build "$build" --parallel 2

# The folders as the programs themselves name them.
shared=$("$build/collector/telvara-collector" --print-data-dir)
own=$("$build/collector/telvara-collector" --user --print-data-dir)
if [ -d "$shared" ] && [ -w "$shared" ]; then
  echo "Machine-wide mode: $shared is set up and this account may change it."
  exec "$build/telvara-admin"
fi

if [ ! -d "$shared" ]; then
  why="the package's machine-wide set-up ($shared) is not in place"
else
  why="this account may not change $shared (only members of the group $(stat -c %G "$shared") may)"
fi
if systemctl --user show-environment > /dev/null 2>&1; then
  bash scripts/install-user-unit.sh "$build"
  echo "Per-user mode (--user), because $why: settings in $own, the service MainFrm.service in your own service manager."
else
  echo "Per-user mode (--user), because $why: settings in $own; no user service manager runs, so the service cannot be started here."
fi
exec "$build/telvara-admin" --user
