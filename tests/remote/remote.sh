#!/usr/bin/env bash
# The window on another machine's collector over a real sshd on 127.0.0.1:
# a test account and key, the built file bridge first on that account's PATH,
# the server's shared data folder on a tmpfs over /var/lib, and as the
# server's system bus a real systemd manager serving the collector's unit,
# with polkitd and the package's helper on it, all in mount and PID
# namespaces of their own (root only). The window reaches that bus as
# `systemctl -H` would, through systemd-stdio-bridge over the SSH connection.
# usage: remote.sh REMOTE_TESTS TELVARA_BRIDGE TELVARA_ADMIN COLLECTOR UNIT HELPER SOURCE_DIR
set -uo pipefail
tests=$1 bridge=$2 admin=$3 collector=$4 unit=$5 helper=$6 src=$7
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root"; exit 77; }
command -v sshd >/dev/null || [ -x /usr/sbin/sshd ] || { echo "skipped: no sshd"; exit 77; }

if [ -z "${TELVARA_REMOTE_INSIDE:-}" ]; then
  TELVARA_REMOTE_INSIDE=1 exec unshare --pid --fork --mount --mount-proc --propagation private bash "$0" "$@"
fi

source "$here/sshd-harness.sh"
work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  umount /etc/group 2>/dev/null  # before the harness removes its accounts from the real one
  telvara_sshd_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT; trap 'exit 143' TERM
telvara_sshd_start || exit 1
cp "$bridge" "$TELVARA_TEST_SERVER_BIN/telvara-bridge"
# Someone the server lets in who is not an administrator of the collector.
telvara_sshd_add_account telvara-remote-other telvara-test-outsider || exit 1

# The server's folder as the package makes it, owned by the test account's group.
mount -t tmpfs -o mode=0755 tmpfs /var/lib
folder=/var/lib/Kestrane/Telvara
mkdir -p "$folder"
chown "$TELVARA_TEST_SSH_USER:$(id -gn "$TELVARA_TEST_SSH_USER")" "$folder"
chmod 2770 "$folder"

# The server's systemd, polkitd and helper on a bus of their own, which is the
# system bus of every SSH session here. The test account administers the
# collector: it is a member of the group telvara (in a copy of /etc/group
# seen only in this namespace).
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
units=$work/units
mkdir -m 755 -p "$XDG_RUNTIME_DIR"
mkdir -p "$units" "$XDG_CONFIG_HOME/systemd/user"
source "$src/tests/service/user-manager.sh"
source "$src/tests/service/polkit-and-helper.sh"
install_collector_unit "$unit" "$collector" "$folder"
start_user_manager session '<policy context="default"><allow user="*"/><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>' || { tail -n 20 "$work/systemd.log"; exit 1; }
start_polkit_and_helper "$bus" "$helper" "$src" || exit 1
mkdir -p /run/dbus
mount -t tmpfs -o mode=0755 tmpfs /run/dbus
ln -s "$XDG_RUNTIME_DIR/bus" /run/dbus/system_bus_socket
cp /etc/group "$work/group"
if grep -q '^telvara:' "$work/group"; then
  sed -i "s/^\(telvara:[^:]*:[^:]*:\)\(.\+\)$/\1\2,$TELVARA_TEST_SSH_USER/; s/^\(telvara:[^:]*:[^:]*:\)$/\1$TELVARA_TEST_SSH_USER/" "$work/group"
else
  echo "telvara:x:$(( $(cut -d: -f3 "$work/group" | sort -n | tail -1) + 1 )):$TELVARA_TEST_SSH_USER" >> "$work/group"
fi
mount --bind "$work/group" /etc/group

# This account's own ssh config is the harness's: ssh reads ~/.ssh/config.
home=$(mktemp -d)
mkdir -m 700 "$home/.ssh"
cp "$TELVARA_TEST_SSH_CONFIG" "$home/.ssh/config"
mount --bind "$home" "$(getent passwd root | cut -d: -f6)"

fail=0
# A host that tries to be an ssh option never reaches ssh.
marker=$home/proxy-ran
out=$(QT_QPA_PLATFORM=offscreen "$admin" --host "-oProxyCommand=touch $marker" 2>&1); rc=$?
[ $rc -eq 2 ] && [ ! -e "$marker" ] && [[ "$out" == *'cannot begin with "-"'* ]] \
  || { echo "FAILED: option-like host: rc=$rc $out"; fail=1; }
out=$(QT_QPA_PLATFORM=offscreen "$admin" --host "server name" 2>&1); rc=$?
[ $rc -eq 2 ] || { echo "FAILED: host with a blank: rc=$rc $out"; fail=1; }

TELVARA_TEST_HOST=$TELVARA_TEST_SSH_HOST TELVARA_TEST_SERVER_FOLDER=$folder/ QT_QPA_PLATFORM=offscreen \
TELVARA_TEST_OUTSIDER_HOST=telvara-test-outsider TELVARA_TEST_OUTSIDER_USER=telvara-remote-other \
TELVARA_TEST_SERVICE=1 \
  "$tests" || { fail=1; echo "--- systemd's output"; tail -n 20 "$work/systemd.log"; echo "--- polkit"; tail -n 20 "$work/polkit.log"; echo "--- helper"; tail -n 20 "$work/helper.log" 2>/dev/null; }

# The program itself on the server: connected, nothing of it listens on the
# network on either side (ssh's control socket is a Unix socket in a private folder).
touch "$work/before-admin"
QT_QPA_PLATFORM=offscreen "$admin" --host "$TELVARA_TEST_SSH_HOST" > "$work/admin.out" 2>&1 &
admin_pid=$!
# Connected once its bridge answers: a bridge whose parent is a session of this window's master.
control=
for _ in $(seq 100); do
  control=$(find "${XDG_RUNTIME_DIR:-/tmp}" /tmp -maxdepth 3 -path "*telvara-ssh-*" -name control -newer "$work/before-admin" 2>/dev/null | head -1)
  [ -n "$control" ] && ssh -S "$control" -O check placeholder 2> /dev/null && break
  sleep 0.1
done
[ -n "$control" ] && [ "$(stat -c %a "$(dirname "$control")")" = 700 ] \
  || { echo "FAILED: no private control socket: '$control'"; cat "$work/admin.out"; fail=1; }
sleep 1  # the bridge and systemd-stdio-bridge started over it
listening=$(ss -Hltnpuw | grep -E '"(telvara-admin|ssh|telvara-bridge|systemd-stdio-b)"')
[ -z "$listening" ] || { echo "FAILED: listening on the network: $listening"; fail=1; }
kill "$admin_pid"; wait "$admin_pid" 2>/dev/null
# Ended by a signal, the window leaves no connection and no control folder behind.
for _ in $(seq 50); do pgrep -f 'ssh -M -S .*telvara-ssh-' > /dev/null || break; sleep 0.1; done
! pgrep -f 'ssh -M -S .*telvara-ssh-' > /dev/null || { echo "FAILED: the ssh master outlived the window"; fail=1; }
[ -z "$control" ] || [ ! -e "$(dirname "$control")" ] || { echo "FAILED: $(dirname "$control") was left"; fail=1; }
# Killed outright, it still takes its connection with it.
touch "$work/before-admin"
QT_QPA_PLATFORM=offscreen "$admin" --host "$TELVARA_TEST_SSH_HOST" > "$work/admin.out" 2>&1 &
admin_pid=$!
for _ in $(seq 100); do pgrep -P "$admin_pid" -f 'ssh -M' > /dev/null && break; sleep 0.1; done
sleep 1
kill -KILL "$admin_pid"; wait "$admin_pid" 2>/dev/null
for _ in $(seq 50); do pgrep -f 'ssh -M -S .*telvara-ssh-' > /dev/null || break; sleep 0.1; done
! pgrep -f 'ssh -M -S .*telvara-ssh-' > /dev/null || { echo "FAILED: the ssh master outlived a killed window"; fail=1; }
# What a killed window cannot remove itself: its empty control folder.
find "${XDG_RUNTIME_DIR:-/tmp}" /tmp -maxdepth 2 -type d -name 'telvara-ssh-*' -newer "$work/before-admin" \
  -exec rmdir {} + 2>/dev/null
exit $fail
