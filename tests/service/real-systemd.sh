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

# A user manager refuses to run beside a system manager it cannot find; give
# it an empty /run/systemd of its own.
mkdir -p /run/systemd
mount -t tmpfs tmpfs /run/systemd
mkdir -p /run/systemd/system

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 755 -p "$XDG_RUNTIME_DIR"  # polkitd reaches the bus as its own user
units=$work/units
base=$work/base
# Enabling links the unit in the manager's configuration folder: one of the
# test's own, searched before the units.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$units" "$base/Kestrane/Telvara" "$XDG_CONFIG_HOME/systemd/user"

cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow user="*"/><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
# systemd exposes its API only once the bus runs as one of its own units.
cat > "$units/dbus.socket" <<UNIT
[Socket]
ListenStream=%t/bus
UNIT
cat > "$units/dbus.service" <<UNIT
[Unit]
Requires=dbus.socket
[Service]
ExecStart=$(command -v dbus-daemon) --config-file=$work/bus.conf --address=systemd: --nofork --nopidfile --systemd-activation
UNIT
cat > "$units/default.target" <<UNIT
[Unit]
Wants=dbus.socket dbus.service
UNIT
cp "$unit" "$units/MainFrm.service"
mkdir -p "$units/MainFrm.service.d"
cat > "$units/MainFrm.service.d/test.conf" <<UNIT
[Unit]
DefaultDependencies=no
After=
Wants=
[Service]
ExecStart=
ExecStart=$collector --data-dir $base/Kestrane/Telvara
ReadWritePaths=
ReadWritePaths=$base/Kestrane/Telvara
TimeoutStartSec=20
TimeoutStopSec=20
StandardOutput=file:$work/collector.out
StandardError=file:$work/collector.out
# There is no user telvara here: the manager's own user runs it. A nested
# manager in a container cannot set up these four mounts; the rest of the
# unit's sandbox applies as installed.
User=
Group=
PrivateTmp=no
ProtectHome=no
ProtectKernelTunables=no
ProtectKernelLogs=no
# A sanitizer build's leak check stops the program's threads with ptrace,
# which the unit's system call filter forbids; the collector's own tests
# check it for leaks outside the sandbox.
Environment=ASAN_OPTIONS=detect_leaks=0
UNIT

SYSTEMD_UNIT_PATH=$XDG_CONFIG_HOME/systemd/user:$units /lib/systemd/systemd --user > "$work/systemd.log" 2>&1 &

bus=unix:path=$XDG_RUNTIME_DIR/bus
for _ in $(seq 100); do
  busctl --address="$bus" status org.freedesktop.systemd1 > /dev/null 2>&1 && break
  sleep 0.05
done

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
