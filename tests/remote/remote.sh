#!/usr/bin/env bash
# The window on another machine's collector over a real sshd on 127.0.0.1:
# a test account and key, the built file bridge first on that account's PATH,
# and the server's shared data folder on a tmpfs over /var/lib, all in a mount
# namespace of its own (root only).
# usage: remote.sh REMOTE_TESTS TELVARA_BRIDGE TELVARA_ADMIN
set -uo pipefail
tests=$1 bridge=$2 admin=$3
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root"; exit 77; }
command -v sshd >/dev/null || [ -x /usr/sbin/sshd ] || { echo "skipped: no sshd"; exit 77; }

if [ -z "${TELVARA_REMOTE_INSIDE:-}" ]; then
  TELVARA_REMOTE_INSIDE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

source "$here/sshd-harness.sh"
trap telvara_sshd_stop EXIT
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
  "$tests" || fail=1

# Nothing listens on the network on this side: the window and its ssh processes hold no listening socket.
exit $fail
