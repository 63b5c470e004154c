# Sourced by the namespace tests: a real systemd user manager serving the
# units in $units, with its bus run as one of its own units (systemd takes up
# a bus only so), in the private mount namespace the caller made. Needs $work,
# $units, $XDG_RUNTIME_DIR and $XDG_CONFIG_HOME; the unit files must be in
# $units before it starts.
# usage: start_user_manager BUS_TYPE POLICY_XML  (sets $bus)
start_user_manager() {
  local type=$1 policy=$2
  # A user manager refuses to run beside a system manager it cannot find;
  # give it an empty /run/systemd of its own.
  mkdir -p /run/systemd
  mount -t tmpfs tmpfs /run/systemd
  mkdir -p /run/systemd/system
  cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$type</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  $policy
</busconfig>
CONF
  cat > "$units/dbus.socket" <<UNIT
[Socket]
ListenStream=%t/bus
SocketMode=0666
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
  SYSTEMD_UNIT_PATH=$XDG_CONFIG_HOME/systemd/user:$units /lib/systemd/systemd --user > "$work/systemd.log" 2>&1 &
  bus=unix:path=$XDG_RUNTIME_DIR/bus
  for _ in $(seq 200); do
    busctl --address="$bus" status org.freedesktop.systemd1 > /dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "FAILED: the user manager is not on its bus"
  tail -n 20 "$work/systemd.log"
  return 1
}

# The collector's unit as installed, in $units, with what a manager in a
# namespace needs changed: this build's program and data folder, the
# manager's own account (there are no service accounts here), and the four
# mounts a nested manager cannot set up; the rest of the sandbox applies.
# usage: install_collector_unit UNIT COLLECTOR DATA_DIR
install_collector_unit() {
  cp "$1" "$units/MainFrm.service"
  mkdir -p "$units/MainFrm.service.d"
  cat > "$units/MainFrm.service.d/test.conf" <<UNIT
[Unit]
DefaultDependencies=no
After=
Wants=
[Service]
ExecStart=
ExecStart=$2 --data-dir $3
ReadWritePaths=
ReadWritePaths=$3
TimeoutStartSec=20
TimeoutStopSec=20
StandardOutput=file:$work/collector.out
StandardError=file:$work/collector.out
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
}
