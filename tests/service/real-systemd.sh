#!/usr/bin/env bash
# Runs the window against a real systemd manager: a private systemd user
# manager in mount and PID namespaces of its own, serving the collector as
# MainFrm.service on a bus of its own. Nothing outside the namespaces is
# touched, and everything in them ends with this script.
# The unit is the one that is installed, with the hardening that a user
# manager can apply; a drop-in points it at this build and this folder.
# The window starts and stops the unit through the package's helper, which a
# real polkitd authorises, as on an installed system.
# usage: real-systemd.sh E2E_TEST_PROGRAM COLLECTOR UNIT HELPER SOURCE_DIR
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the real-systemd test needs root for its namespaces and mounts"
  exit 77
fi
if [ "${TELVARA_IN_NAMESPACE:-}" != 1 ]; then
  exec env TELVARA_IN_NAMESPACE=1 unshare --pid --fork --mount --mount-proc --propagation private bash "$0" "$@"
fi

e2e=$1
collector=$2
unit=$3
helper=$4
src=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 755 -p "$XDG_RUNTIME_DIR"  # polkitd reaches the bus as its own user
units=$work/units
base=$work/base
# Enabling links the unit in the manager's configuration folder: one of the
# test's own, searched before the units.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$units" "$base/Kestrane/Telvara" "$XDG_CONFIG_HOME/systemd/user"

source "$(dirname "$0")/user-manager.sh"
install_collector_unit "$unit" "$collector" "$base/Kestrane/Telvara"
start_user_manager session '<policy context="default"><allow user="*"/><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>'

source "$(dirname "$0")/polkit-and-helper.sh"
start_polkit_and_helper "$bus" "$helper" "$src"

status=0
TELVARA_E2E_BUS=$bus TELVARA_E2E_BASE=$base TELVARA_E2E_UNITS=$units QT_QPA_PLATFORM=offscreen "$e2e" || status=$?
if [ $status -ne 0 ]; then
  echo "--- systemd's output"; tail -n 30 "$work/systemd.log" || true
  echo "--- the collector's output"; cat "$work/collector.out" 2>/dev/null || true
  echo "--- the unit"; systemctl --user --no-pager status MainFrm.service 2>&1 | tail -n 20 || true
fi
exit $status
