#!/usr/bin/env bash
# The window administering a server over a link with a 100 ms round trip:
# remote_bench against a real sshd on 127.0.0.1, set up as the remote test
# sets it up (tests/remote/remote.sh: a mount namespace of its own, a test
# account and key, the built file bridge first on its PATH, the server's
# folder on a tmpfs over /var/lib), once through the delayed alias and once
# through the plain one for comparison. Prints the figures; fails only when
# something does not work at all (root only).
# usage: remote-bench.sh REMOTE_BENCH TELVARA_BRIDGE
set -uo pipefail
bench=$1 bridge=$2
harness=$(cd "$(dirname "$0")/../tests/remote" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root"; exit 77; }
command -v sshd >/dev/null || [ -x /usr/sbin/sshd ] || { echo "skipped: no sshd"; exit 77; }

if [ -z "${TELVARA_REMOTE_INSIDE:-}" ]; then
  TELVARA_REMOTE_INSIDE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

source "$harness/sshd-harness.sh"
home= view= XDG_RUNTIME_DIR=
cleanup() {
  telvara_sshd_stop
  [ -n "$home" ] && rm -rf "$home"
  [ -n "$view" ] && rmdir "$view"
  [ -n "$XDG_RUNTIME_DIR" ] && rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT; trap 'exit 143' TERM
telvara_sshd_start || exit 1
cp "$bridge" "$TELVARA_TEST_SERVER_BIN/telvara-bridge"
# The delayed alias; its relay's python3 must not be one in root's home,
# which is bind-mounted over below. Says whether netem or the relay delays.
PATH=/usr/local/bin:/usr/bin:/bin telvara_sshd_delay 50 2>&1 || exit 1

# The server's folder as the package makes it, owned by the test account's group.
mount -t tmpfs -o mode=0755 tmpfs /var/lib
folder=/var/lib/Kestrane/Telvara
mkdir -p "$folder"
chown "$TELVARA_TEST_SSH_USER:$(id -gn "$TELVARA_TEST_SSH_USER")" "$folder"
chmod 2770 "$folder"

# This account's own ssh config is the harness's: ssh reads ~/.ssh/config.
home=$(mktemp -d)
mkdir -m 700 "$home/.ssh"
cp "$TELVARA_TEST_SSH_CONFIG" "$home/.ssh/config"
mount --bind "$home" "$(getent passwd root | cut -d: -f6)"

# On another machine the window's side has no such folder, so nothing there
# reports the server's changes: the benchmark sees the server's folder only
# under another name (to write the log as the collector would), and an empty
# /var/lib where the window might look.
view=$(mktemp -d)
# The window's ssh keeps its control socket in a runtime folder of its own.
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
run() {  # ALIAS
  unshare -m --propagation private bash -c '
    mount --bind "$1" "$2" && mount -t tmpfs -o mode=0755 tmpfs /var/lib || exit 1
    TELVARA_TEST_HOST=$3 TELVARA_TEST_SERVER_FOLDER=$2/ QT_QPA_PLATFORM=offscreen exec "$4"' \
    _ "$folder" "$view" "$1" "$bench"
}

fail=0
echo
echo "=== through $TELVARA_TEST_SSH_DELAYED_HOST: 50 ms each way, a 100 ms round trip ==="
run "$TELVARA_TEST_SSH_DELAYED_HOST" || fail=1
echo
echo "=== through $TELVARA_TEST_SSH_HOST: loopback, no delay (for comparison) ==="
run "$TELVARA_TEST_SSH_HOST" || fail=1
exit $fail
