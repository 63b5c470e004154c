#!/usr/bin/env bash
# Per-user mode end to end: a systemd user manager of its own (in mount and
# PID namespaces, as real-systemd.sh runs one) on its own session bus, the
# per-user unit installed by scripts/install-user-unit.sh from this build,
# and the window in per-user mode on a home folder of the test's own.
# Nothing outside the namespaces and the test's folder is touched.
# usage: user-systemd.sh E2E_TEST_PROGRAM BUILD_DIR SOURCE_DIR
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the per-user systemd test needs root for its namespaces and mounts"
  exit 77
fi
if [ "${TELVARA_IN_NAMESPACE:-}" != 1 ]; then
  exec env TELVARA_IN_NAMESPACE=1 unshare --pid --fork --mount --mount-proc --propagation private bash "$0" "$@"
fi

e2e=$1
build=$2
source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The account's own folders, as a fresh account has them: no data folder yet.
export HOME=$work/home
export XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$HOME/.config
export XDG_DATA_HOME=$HOME/.local/share
mkdir -p "$HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
units=$work/units
mkdir -p "$units" "$XDG_CONFIG_HOME/systemd/user"

# The collector's output for the report below; the sanitizer build's leak
# check cannot run under the unit's system call filter.
mkdir -p "$units/MainFrm.service.d"
cat > "$units/MainFrm.service.d/test.conf" <<UNIT
[Unit]
DefaultDependencies=no
[Service]
StandardOutput=file:$work/collector.out
StandardError=file:$work/collector.out
Environment=ASAN_OPTIONS=detect_leaks=0
UNIT

source "$(dirname "$0")/user-manager.sh"
start_user_manager session '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>'
export DBUS_SESSION_BUS_ADDRESS=$bus

# As scripts/run.sh installs it.
bash "$source_dir/scripts/install-user-unit.sh" "$build"
grep -q -- '--user' "$XDG_CONFIG_HOME/systemd/user/MainFrm.service"

status=0
TELVARA_E2E_PER_USER=1 QT_QPA_PLATFORM=offscreen "$e2e" --gtest_filter='PerUserTest.*' || status=$?
if [ $status -ne 0 ]; then
  echo "--- systemd's output"; tail -n 30 "$work/systemd.log" || true
  echo "--- the collector's output"; cat "$work/collector.out" 2>/dev/null || true
  echo "--- the unit"; systemctl --user --no-pager status MainFrm.service 2>&1 | tail -n 20 || true
fi
exit $status
