#!/usr/bin/env bash
# The remote tests' sshd harness, checked against itself: the account answers
# through the client config and nothing else does, server programs are found
# on its PATH, the delayed alias holds a round trip near 100 ms without
# slowing a bulk transfer, and stopping leaves nothing behind; nor does a run
# killed outright, once its guardian or the next start has cleaned up.
# usage: sshd-harness-selftest.sh
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the sshd harness needs root for its accounts and sshd"
  exit 77
fi
if ! command -v sshd >/dev/null && [ ! -x /usr/sbin/sshd ]; then
  echo "skipped: no sshd (package openssh-server)"
  exit 77
fi

here=$(cd "$(dirname "$0")" && pwd)
source "$here/sshd-harness.sh"

passed=0
failed=0
check() {  # WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1: $3, expected $2"; fi
}
ms_since() {  # EPOCHREALTIME_START: whole milliseconds since then
  local now=$EPOCHREALTIME
  echo $(( (${now/./} - ${1/./}) / 1000 ))
}

# What the machine looks like before, to compare after the stop.
machine_state() {
  local f
  for f in /etc/{passwd,shadow,group,gshadow}{,-}; do
    [ -e "$f" ] && echo "$f $(stat -c '%y %U:%G %a' "$f") $(sha256sum <"$f" | cut -d' ' -f1)"
  done
  [ -d /run/sshd ] && echo "/run/sshd present"
  [ -e "$HOME/.ssh" ] && echo "$HOME/.ssh present"
  ls -d /run/telvara-sshd.* 2>/dev/null || true
}
before=$(machine_state)
scratch=$(mktemp -d)

trap 'status=$?; [ "$status" -eq 0 ] && [ "$failed" -eq 0 ] || { echo "--- sshd log"; telvara_sshd_log; }; telvara_sshd_stop; rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

killed_run() {  # WHOM WRAPPER...: a harness run under WRAPPER, killed (WHOM: "run"
  # or "run-and-guardian") once its sshd answers; prints its folder and sshd PID
  local whom=$1
  shift
  rm -f "$scratch/killed"
  "$@" bash -c 'source "$1"; telvara_sshd_start >/dev/null 2>&1 || exit 1
    echo "$TELVARA_TEST_SSH_DIR $TELVARA_TEST_SSHD_PID" >"$2.part"; mv "$2.part" "$2"
    exec sleep 600' _ "$here/sshd-harness.sh" "$scratch/killed" &
  local run=$! folder sshd
  for _ in $(seq 200); do [ -e "$scratch/killed" ] && break; sleep 0.1; done
  read -r folder sshd <"$scratch/killed"
  [ "$whom" = run-and-guardian ] && kill -KILL "$(cat "$folder/guardian")"
  kill -KILL "$run"
  wait "$run" 2>/dev/null || true
  echo "$folder $sshd"
}
present() { [ -e "$1" ] && echo present || echo gone; }
account() { getent passwd "$1" >/dev/null && echo present || echo gone; }
gone() {  # PID: "gone" once it has ended (a zombie counts as ended)
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null || true)
  if [ -z "$state" ] || [ "${state:0:1}" = Z ]; then echo gone; else echo "running ($state)"; fi
}

# Runs killed with their guardian leave the account, the folder and perhaps
# sshd, for the next start to remove; but not from where it cannot see
# whether they still run. A PID namespace ending takes everything in it:
read -r ended_ns_dir _ < <(killed_run run unshare --pid --fork --kill-child --mount-proc)
check "the account a killed namespace left" present "$(account telvara-remote-test)"
check "the folder a killed namespace left" present "$(present "$ended_ns_dir")"
# A run killed with its guardian but no namespace leaves sshd running. Its
# start has removed the folder above.
read -r orphan_dir orphan_sshd < <(killed_run run-and-guardian)
check "a folder left in an ended namespace, at the next start" gone "$(present "$ended_ns_dir")"
unshare --pid --fork --kill-child --mount-proc bash -c 'source "$1"; telvara_harness_remove_stale' _ \
  "$here/sshd-harness.sh" 2>/dev/null
check "a live sshd's folder, seen from a PID namespace below" present "$(present "$orphan_dir")"

telvara_sshd_start
check "the folder of a live sshd, at the next start" gone "$(present "$orphan_dir")"
check "its sshd" gone "$(gone "$orphan_sshd")"
telvara_sshd_add_account telvara-remote-other telvara-test-outsider
cfg=$TELVARA_TEST_SSH_CONFIG
dir=$TELVARA_TEST_SSH_DIR
sshd_pid=$TELVARA_TEST_SSHD_PID
echo "sshd $sshd_pid on 127.0.0.1:$TELVARA_TEST_SSH_PORT, config $cfg"

# A stand-in for a server program, found on the account's PATH.
printf '#!/bin/sh\necho "bridge for $(id -un)"\n' >"$TELVARA_TEST_SERVER_BIN/telvara-bridge"
chmod 755 "$TELVARA_TEST_SERVER_BIN/telvara-bridge"

# A known_hosts file that knows another key for the server.
ssh-keygen -q -t ed25519 -N '' -f "$dir/other_host_key"
echo "[127.0.0.1]:$TELVARA_TEST_SSH_PORT $(cut -d' ' -f1,2 "$dir/other_host_key.pub")" >"$dir/other_known_hosts"

# WHAT | EXPECTED OUTPUT (or "refused") | ssh ARGUMENTS after -F cfg
# (The table comes in on fd 3: ssh reads its stdin.)
while IFS='|' read -r -u 3 what expected args; do
  [ -z "$what" ] && continue
  read -ra argv <<<"$args"
  if out=$(timeout 20 ssh -F "$cfg" "${argv[@]}" </dev/null 2>/dev/null); then :; else out=refused; fi
  check "$what" "$expected" "$out"
done 3<<EOF
the test account|telvara-remote-test|$TELVARA_TEST_SSH_HOST id -un
the second account|telvara-remote-other|telvara-test-outsider id -un
a program of the server folder|bridge for telvara-remote-test|$TELVARA_TEST_SSH_HOST telvara-bridge
the server folder comes first on PATH|$TELVARA_TEST_SERVER_BIN/telvara-bridge|$TELVARA_TEST_SSH_HOST command -v telvara-bridge
an environment file of the account's own||$TELVARA_TEST_SSH_HOST mkdir -p .ssh && echo PATH=/nowhere >.ssh/environment
is not read|$TELVARA_TEST_SERVER_BIN/telvara-bridge|$TELVARA_TEST_SSH_HOST command -v telvara-bridge
another account's key|refused|-l telvara-remote-test telvara-test-outsider true
a server with another host key|refused|-o UserKnownHostsFile=$dir/other_known_hosts $TELVARA_TEST_SSH_HOST true
root, who has no key here|refused|-l root $TELVARA_TEST_SSH_HOST true
a terminal (no session writes login records)|refused|-tt $TELVARA_TEST_SSH_HOST true
EOF

# No name the harness hands out could be taken for an ssh option.
for name in "$TELVARA_TEST_SSH_HOST" "$TELVARA_TEST_SSH_USER" \
    $(awk '$1 == "Host" || $1 == "HostName" || $1 == "User" { print $2 }' "$cfg"); do
  check "name '$name' is not an option" no "$([[ $name == -* ]] && echo yes || echo no)"
done
if telvara_sshd_add_account -oProxyCommand=x telvara-test-dash 2>/dev/null; then out=made; else out=refused; fi
check "an account name beginning with -" refused "$out"
if ssh -F "$cfg" -- "-oProxyCommand=touch $dir/proxy-ran" true </dev/null 2>/dev/null; then out=ran; else out=refused; fi
check "ssh given a host name beginning with -" "refused, no proxy" "$out, $([ -e "$dir/proxy-ran" ] && echo proxy || echo no proxy)"

# The delayed alias: one ControlMaster connection, then round trips over it.
telvara_sshd_delay 50
ctl=$TELVARA_TEST_SSH_CONTROL_DIR/delayed
start=$EPOCHREALTIME
ssh -F "$cfg" -o ControlMaster=yes -o ControlPath="$ctl" -o ControlPersist=yes -f -N "$TELVARA_TEST_SSH_DELAYED_HOST"
echo "connection through the delay: $(ms_since "$start") ms"
mux=(ssh -F "$cfg" -o ControlPath="$ctl" "$TELVARA_TEST_SSH_DELAYED_HOST")

# A line through cat on the server and back is one round trip.
coproc ECHO { "${mux[@]}" cat; }
echo warm-up >&"${ECHO[1]}"
read -r _ <&"${ECHO[0]}"
trips=()
for i in 1 2 3 4 5; do
  start=$EPOCHREALTIME
  echo "line $i" >&"${ECHO[1]}"
  read -r line <&"${ECHO[0]}"
  trips+=("$(ms_since "$start")")
  check "line $i came back" "line $i" "$line"
done
to_cat=${ECHO[1]}
exec {to_cat}>&-
wait "$ECHO_PID" || true
median=$(printf '%s\n' "${trips[@]}" | sort -n | sed -n 3p)
echo "round trip through the delay (ms): ${trips[*]}; median $median"
check "round trip at least 100 ms" yes "$([ "$median" -ge 100 ] && echo yes || echo "no ($median)")"
check "round trip under 200 ms" yes "$([ "$median" -lt 200 ] && echo yes || echo "no ($median)")"

runs=()
for i in 1 2 3 4 5; do
  start=$EPOCHREALTIME
  "${mux[@]}" true
  runs+=("$(ms_since "$start")")
done
echo "ssh true over the control master (ms): ${runs[*]}"

# 8 MiB there and its digest back: the same bytes, and in far less than the
# many seconds that holding each chunk in turn would take.
head -c 8M /dev/urandom >"$dir/bulk"
start=$EPOCHREALTIME
remote_sum=$("${mux[@]}" sha256sum <"$dir/bulk" | cut -d' ' -f1)
bulk_ms=$(ms_since "$start")
echo "8 MiB through the delay: $bulk_ms ms"
check "8 MiB arrive intact" "$(sha256sum <"$dir/bulk" | cut -d' ' -f1)" "$remote_sum"
check "8 MiB within 3 s" yes "$([ "$bulk_ms" -lt 3000 ] && echo yes || echo "no ($bulk_ms ms)")"

# Stop (the master is still open, a session process of the account too).
"${mux[@]}" 'sleep 300 </dev/null >/dev/null 2>&1 &'
master=$(ssh -F "$cfg" -o ControlPath="$ctl" -O check "$TELVARA_TEST_SSH_DELAYED_HOST" 2>&1 | sed -n 's/.*pid=\([0-9]*\).*/\1/p')
telvara_sshd_stop
trap 'rm -rf "$scratch"' EXIT

check "sshd after the stop" gone "$(gone "$sshd_pid")"
check "the control master after the stop" gone "$(gone "${master:-0}")"
check "relays after the stop" "" "$(ps -eo args= | grep -F "$here/delay-relay.py" | grep -v grep || true)"
check "the test account" gone "$(account telvara-remote-test)"
check "the second account" gone "$(account telvara-remote-other)"
check "their groups" "" "$(getent group telvara-remote-test telvara-remote-other || true)"
check "the temp folder" gone "$(present "$dir")"

# A run killed outright: its guardian ends its sshd and removes the rest.
read -r killed_dir killed_sshd < <(killed_run run)
for _ in $(seq 100); do [ -e "$killed_dir" ] || break; sleep 0.1; done
check "a killed run's folder" gone "$(present "$killed_dir")"
check "a killed run's sshd" gone "$(gone "$killed_sshd")"
check "a killed run's account" gone "$(account telvara-remote-test)"

check "account files, /run/sshd, temp folders as before" "$before" "$(machine_state)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
