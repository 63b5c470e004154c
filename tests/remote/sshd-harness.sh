# A private OpenSSH server on 127.0.0.1 for the remote tests and benchmarks,
# with a test account, its client key and an ssh client config file that
# reaches it. Source this file from a bash script that runs as root:
#
#   source tests/remote/sshd-harness.sh
#   trap telvara_sshd_stop EXIT        # before starting: stop also undoes a half start
#   trap 'exit 130' INT; trap 'exit 143' TERM   # so that the EXIT trap runs on these too
#   telvara_sshd_start                  # sshd, account telvara-remote-test, alias telvara-test-server
#   ssh -F "$TELVARA_TEST_SSH_CONFIG" "$TELVARA_TEST_SSH_HOST" id -un
#
# Functions:
#   telvara_sshd_start
#       Makes the temp folder, host key and sshd_config, starts sshd on a free
#       port of 127.0.0.1 and adds the account telvara-remote-test with the
#       client alias telvara-test-server. Returns non-zero (after printing
#       sshd's log) when sshd does not come up.
#   telvara_sshd_add_account USER ALIAS [GROUP,...]
#       One more account on the server (say, someone outside the group
#       telvara), with a key of its own and a client alias for it. USER
#       begins with telvara-remote- (sshd lets in no one else). The groups
#       must exist; the caller removes groups it made.
#   telvara_sshd_delay MILLISECONDS
#       Adds the alias telvara-test-server-delayed (TELVARA_TEST_SSH_DELAYED_HOST)
#       for the main account, whose traffic is held MILLISECONDS each way:
#       by netem on lo when the caller runs in a network namespace of its own
#       (TELVARA_TEST_PRIVATE_NETNS=1) and the kernel has netem, otherwise by
#       the user-space relay delay-relay.py as ProxyCommand. Says which on
#       stderr.
#   telvara_sshd_delay_method
#       Prints "netem" when the kernel can delay lo (tried in a throw-away
#       network namespace), otherwise "relay".
#   telvara_sshd_log
#       Prints sshd's own log (for a failing test's output).
#   telvara_sshd_stop
#       Closes the control masters in TELVARA_TEST_SSH_CONTROL_DIR, ends sshd
#       and every process of its sessions, removes the accounts and the temp
#       folder. Safe to call more than once and at any point of a start.
#
# Read: TELVARA_TEST_PRIVATE_NETNS=1 says the caller runs in a network
# namespace of its own (unshare -n): start brings lo up, and the delay may use
# netem there.
#
# Set by telvara_sshd_start (exported):
#   TELVARA_TEST_SSH_CONFIG        client config for ssh -F
#   TELVARA_TEST_SSH_HOST          telvara-test-server
#   TELVARA_TEST_SSH_USER          telvara-remote-test
#   TELVARA_TEST_SSH_PORT          sshd's port on 127.0.0.1
#   TELVARA_TEST_SSHD_PID          the listening sshd (a job of the calling
#                                  shell: a plain "wait" there waits for it)
#   TELVARA_TEST_SERVER_BIN        a folder at the front of PATH in every
#                                  session on this server (sshd's SetEnv): put
#                                  stand-in or freshly built server programs
#                                  there
#   TELVARA_TEST_SSH_CONTROL_DIR   a place for ControlPath sockets
#   TELVARA_TEST_SSH_DIR           the temp folder holding all of the above
#
# What stays on the machine: nothing. The temp folder is under /run (sshd's
# StrictModes refuses authorized keys below a world-writable folder such as
# /tmp, and /run is a tmpfs anyway). The accounts are system accounts made
# with useradd -r -l (no subordinate ids, no lastlog or faillog records) and
# removed with userdel; the backup copies /etc/passwd- and the like, which
# useradd and userdel rewrite, are put back as they were, and the account
# files get their times back. sshd permits no
# terminals, so no session writes utmp, wtmp or lastlog. sshd needs
# /run/sshd as its privilege separation folder: it is created when missing
# and removed again by the last harness that stops.
#
# Should the calling script die without running telvara_sshd_stop (SIGKILL),
# a guardian process started with the server (in a session of its own)
# cleans up within a second; were the guardian killed too (a PID namespace
# ending), the next telvara_sshd_start removes what was left. Everything the
# cleanup needs is in the temp folder; the guardian holds a lock on it while
# the run lives. What a run in another PID namespace left is removed only
# when that run's processes show from here or its sshd no longer answers.
#
# One harness at a time per machine (the account names are fixed). Do not use
# it where /etc/passwd is bind-mounted (useradd replaces the file by
# renaming), nor in a PID namespace without a /proc of its own (unshare
# --mount-proc): processes are found through /proc.

TELVARA_HARNESS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TELVARA_HARNESS_ACCOUNT_FILES=(/etc/passwd /etc/shadow /etc/group /etc/gshadow)

telvara_sshd_start() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "telvara_sshd_start: needs root (accounts, sshd)" >&2
    return 1
  fi
  local sshd
  sshd=$(command -v sshd || echo /usr/sbin/sshd)
  if [ ! -x "$sshd" ]; then
    echo "telvara_sshd_start: no sshd (package openssh-server)" >&2
    return 1
  fi
  if [ "${TELVARA_TEST_PRIVATE_NETNS:-}" = 1 ]; then
    ip link set lo up || return 1
  fi
  telvara_harness_remove_stale

  telvara_harness_make_folder || return 1
  local d=$TELVARA_TEST_SSH_DIR f
  # The account files as they are now, to put their backup copies back.
  mkdir -m 700 "$d/saved"
  for f in "${TELVARA_HARNESS_ACCOUNT_FILES[@]}"; do
    [ -e "$f" ] && cp -p "$f" "$d/saved/${f##*/}"
    [ -e "$f-" ] && cp -p "$f-" "$d/saved/${f##*/}-"
  done
  telvara_harness_privsep_folder || return 1

  mkdir -m 755 "$d/home" "$d/authorized_keys" "$d/bin"
  mkdir -m 700 "$d/client" "$d/ctl"
  ssh-keygen -q -t ed25519 -N '' -C telvara-test-host -f "$d/host_ed25519" || return 1
  TELVARA_TEST_SSH_CONFIG=$d/client/config
  TELVARA_TEST_SERVER_BIN=$d/bin
  TELVARA_TEST_SSH_CONTROL_DIR=$d/ctl
  export TELVARA_TEST_SSH_CONFIG TELVARA_TEST_SERVER_BIN TELVARA_TEST_SSH_CONTROL_DIR

  # A port that nobody listens on; should another program take it before
  # sshd binds it, sshd ends and the next port is tried.
  local port
  TELVARA_TEST_SSHD_PID=
  for _ in 1 2 3 4 5 6 7 8; do
    port=$(telvara_harness_free_port) || return 1
    telvara_harness_write_sshd_config "$port"
    "$sshd" -t -f "$d/sshd_config" || return 1
    "$sshd" -D -e -f "$d/sshd_config" </dev/null >>"$d/sshd.log" 2>&1 &
    TELVARA_TEST_SSHD_PID=$!
    export TELVARA_TEST_SSHD_PID
    telvara_harness_wait_listening "$port" && break
    kill "$TELVARA_TEST_SSHD_PID" 2>/dev/null
    wait "$TELVARA_TEST_SSHD_PID" 2>/dev/null
    TELVARA_TEST_SSHD_PID=
    if ! grep -q 'Address already in use' "$d/sshd.log"; then
      echo "telvara_sshd_start: sshd did not start:" >&2
      telvara_sshd_log >&2
      return 1
    fi
    : >"$d/sshd.log"
  done
  if [ -z "$TELVARA_TEST_SSHD_PID" ]; then
    echo "telvara_sshd_start: found no port for sshd" >&2
    return 1
  fi
  TELVARA_TEST_SSH_PORT=$port
  export TELVARA_TEST_SSH_PORT

  # The client side: the host key as the only known one, then the account.
  echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 "$d/host_ed25519.pub")" >"$d/client/known_hosts"
  : >"$TELVARA_TEST_SSH_CONFIG"
  TELVARA_TEST_SSH_USER=telvara-remote-test
  TELVARA_TEST_SSH_HOST=telvara-test-server
  export TELVARA_TEST_SSH_USER TELVARA_TEST_SSH_HOST
  telvara_sshd_add_account "$TELVARA_TEST_SSH_USER" "$TELVARA_TEST_SSH_HOST"
}

telvara_sshd_add_account() {
  local user=$1 alias=$2 groups=${3:-} d=$TELVARA_TEST_SSH_DIR
  # sshd lets in only telvara-remote-* (AllowUsers); no name may pass for an
  # option of ssh or useradd.
  if [[ $user != telvara-remote-* || $alias == -* || "$user$alias" == *[!a-z0-9.-]* ]]; then
    echo "telvara_sshd_add_account: unusable name '$user' or '$alias'" >&2
    return 1
  fi
  if getent passwd "$user" >/dev/null; then
    echo "telvara_sshd_add_account: the account $user exists already (another harness running?)" >&2
    return 1
  fi
  # Written down before useradd, so that a failure half-way is undone too.
  echo "$user" >>"$d/accounts"
  useradd -r -l -M -U -d "$d/home/$user" -s /bin/bash ${groups:+-G "$groups"} "$user" || return 1
  # useradd locks the password with "!", and without PAM sshd refuses
  # locked accounts even for keys; "*" matches no password but is no lock.
  usermod -p '*' "$user" || return 1
  mkdir -m 700 "$d/home/$user"
  chown "$user:$user" "$d/home/$user"

  ssh-keygen -q -t ed25519 -N '' -C "$user" -f "$d/client/$user" || return 1
  install -m 644 -o root -g root "$d/client/$user.pub" "$d/authorized_keys/$user"
  telvara_harness_host_entry "$alias" "$user" >>"$TELVARA_TEST_SSH_CONFIG"
}

telvara_sshd_delay_method() {
  if unshare --net tc qdisc add dev lo root netem delay 1ms 2>/dev/null; then
    echo netem
  else
    echo relay
  fi
}

telvara_sshd_delay() {
  local ms=$1 proxy=
  TELVARA_TEST_SSH_DELAYED_HOST=telvara-test-server-delayed
  export TELVARA_TEST_SSH_DELAYED_HOST
  if [ "${TELVARA_TEST_PRIVATE_NETNS:-}" = 1 ] && [ "$(telvara_sshd_delay_method)" = netem ]; then
    # This network namespace is the caller's own: all of its loopback traffic
    # gets the delay, the plain alias's too.
    tc qdisc add dev lo root netem delay "${ms}ms" || return 1
    : >"$TELVARA_TEST_SSH_DIR/netem"
    echo "delay: netem on lo, $ms ms each way" >&2
  else
    local python
    python=$(command -v python3) || { echo "telvara_sshd_delay: no python3 for the relay" >&2; return 1; }
    proxy="ProxyCommand $python $TELVARA_HARNESS_DIR/delay-relay.py %h %p $ms"
    echo "delay: user-space relay (delay-relay.py), $ms ms each way" >&2
  fi
  telvara_harness_host_entry "$TELVARA_TEST_SSH_DELAYED_HOST" "$TELVARA_TEST_SSH_USER" "$proxy" \
    >>"$TELVARA_TEST_SSH_CONFIG"
}

telvara_sshd_log() {
  [ -n "${TELVARA_TEST_SSH_DIR:-}" ] && cat "$TELVARA_TEST_SSH_DIR/sshd.log" 2>/dev/null
  return 0
}

telvara_sshd_stop() {
  # Runs from EXIT traps of scripts with set -e: go on past every failure.
  local -
  set +e
  local d=${TELVARA_TEST_SSH_DIR:-} guardian
  if [ -n "$d" ] && [ -d "$d" ]; then
    # The guardian would clean up at the same time.
    guardian=$(cat "$d/guardian" 2>/dev/null)
    [ -n "$guardian" ] && kill -KILL "$guardian" 2>/dev/null
    telvara_harness_clean "$d"
  fi
  # sshd was started from this shell: collect it.
  [ -n "${TELVARA_TEST_SSHD_PID:-}" ] && wait "$TELVARA_TEST_SSHD_PID" 2>/dev/null
  TELVARA_TEST_SSHD_PID=
  TELVARA_TEST_SSH_DIR=
  return 0
}

# --- the parts the functions above are made of ---

telvara_harness_make_folder() {
  # The folder is made and locked while /run is locked, so that a start
  # looking for what earlier runs left never takes a new folder for one.
  # The guardian inherits the lock and holds it for as long as it lives.
  local run_fd lock_fd owner=$BASHPID
  exec {run_fd}</run
  flock "$run_fd"
  TELVARA_TEST_SSH_DIR=$(mktemp -d /run/telvara-sshd.XXXXXX) || { exec {run_fd}<&-; return 1; }
  export TELVARA_TEST_SSH_DIR
  chmod 755 "$TELVARA_TEST_SSH_DIR"
  exec {lock_fd}<"$TELVARA_TEST_SSH_DIR"
  flock "$lock_fd"
  exec {run_fd}<&-
  telvara_harness_namespaces >"$TELVARA_TEST_SSH_DIR/namespaces"
  # In a session of its own: no job of the caller's (a plain "wait" there
  # would wait for it), and out of reach of signals sent to the caller's
  # process group, which is what it is there to outlive.
  setsid -f bash -c 'source "$1"; telvara_harness_guard "$2" "$3" "$4"' _ \
    "$TELVARA_HARNESS_DIR/sshd-harness.sh" "$owner" "$TELVARA_TEST_SSH_DIR" "$lock_fd" \
    </dev/null >/dev/null 2>&1
  exec {lock_fd}<&-
}

telvara_harness_guard() {  # OWNER_PID FOLDER LOCK_FD
  local owner=$1 d=$2 lock_fd=$3
  echo "$BASHPID" >"$d/guardian"
  # The lock must end with this process, not live on in a sleep.
  while kill -0 "$owner" 2>/dev/null; do sleep 0.5 {lock_fd}<&-; done
  [ -d "$d" ] && telvara_harness_clean "$d"
}

telvara_harness_namespaces() {  # the PID and network namespaces of this shell
  echo "$(stat -Lc %i /proc/self/ns/pid) $(stat -Lc %i /proc/self/ns/net)"
}

telvara_harness_is_stale() {  # FOLDER, which no guardian locks: 0 if it may be cleaned up
  local folder=$1 made_pid made_net pid net port
  read -r made_pid made_net <"$folder/namespaces" 2>/dev/null || return 0
  read -r pid net < <(telvara_harness_namespaces)
  [ "$made_pid" = "$pid" ] && return 0
  # Made in another PID namespace: one whose processes show here is below
  # this one, and all of it can be seen and ended.
  stat -Lc %i /proc/[0-9]*/ns/pid 2>/dev/null | grep -qx "$made_pid" && return 0
  # None show: that namespace has ended, or lies outside the view from here.
  # Its sshd, should it still run, answers on its port.
  [ "$made_net" = "$net" ] || return 1
  port=$(awk '$1 == "Port" { print $2 }' "$folder/sshd_config" 2>/dev/null)
  [ -z "$port" ] && return 0
  ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null
}

telvara_harness_remove_stale() {
  # A folder that no guardian locks is what a run killed outright left.
  local run_fd fd folder stale=()
  exec {run_fd}</run
  flock "$run_fd"
  for folder in /run/telvara-sshd.*; do
    [ -d "$folder" ] || continue
    exec {fd}<"$folder" || continue
    if flock -n "$fd" && telvara_harness_is_stale "$folder"; then
      stale+=("$folder:$fd")
    else
      flock -n "$fd" && echo "leaving $folder: its run may still live outside this PID namespace" >&2
      exec {fd}<&-
    fi
  done
  exec {run_fd}<&-
  local entry
  for entry in "${stale[@]}"; do
    folder=${entry%:*} fd=${entry##*:}
    echo "removing what an earlier run left: $folder" >&2
    telvara_harness_clean "$folder"
    exec {fd}<&-
  done
}

telvara_harness_clean() {  # FOLDER: undoes everything the folder records
  local -
  set +e
  local d=$1 sock user pid pids made_privsep=0
  # Control masters end their connection on request and remove their socket.
  for sock in "$d"/ctl/*; do
    [ -S "$sock" ] || continue
    ssh -F /dev/null -S "$sock" -O exit placeholder >/dev/null 2>&1
    for _ in $(seq 50); do [ -S "$sock" ] || break; sleep 0.1; done
  done
  # The listener (known by its config file, which no other sshd has) and the
  # sshd of every open connection, all found first, then ended together.
  pids=$(telvara_harness_sshd_of "$d")
  for pid in $pids; do pids+=" $(telvara_harness_descendants "$pid")"; done
  # shellcheck disable=SC2086  # one argument per PID
  [ -n "${pids// /}" ] && kill $pids 2>/dev/null
  for pid in $pids; do telvara_harness_wait_gone "$pid" || kill -KILL "$pid" 2>/dev/null; done
  if [ -e "$d/accounts" ]; then
    while read -r user; do
      # Only an account this folder made: its home is in here.
      [ "$(getent passwd "$user" | cut -d: -f6)" = "$d/home/$user" ] || continue
      # Whatever the sessions left running (a bridge gone to the background).
      for pid in $(ps -o pid= -u "$user" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
      for _ in $(seq 50); do
        [ -z "$(ps -o pid= -u "$user" 2>/dev/null)" ] && break
        sleep 0.1
      done
      userdel "$user"
    done <"$d/accounts"
  fi
  [ -e "$d/netem" ] && tc qdisc del dev lo root 2>/dev/null
  [ -d "$d/saved" ] && telvara_harness_restore_backups "$d/saved"
  [ -e "$d/made-privsep" ] && made_privsep=1
  rm -rf "$d"
  [ "$made_privsep" = 1 ] && telvara_harness_release_privsep_folder
  return 0
}

telvara_harness_host_entry() {  # ALIAS USER [EXTRA_OPTION]
  local d=$TELVARA_TEST_SSH_DIR
  cat <<EOF
Host $1
  HostName 127.0.0.1
  Port $TELVARA_TEST_SSH_PORT
  User $2
  IdentityFile $d/client/$2
  IdentitiesOnly yes
  IdentityAgent none
  UserKnownHostsFile $d/client/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  UpdateHostKeys no
  BatchMode yes
  LogLevel ERROR
${3:+  $3
}
EOF
}

telvara_harness_free_port() {
  # A port below the kernel's ephemeral range that ss shows no listener on;
  # the caller still copes with losing it to someone else.
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 10000))
    if [ -z "$(ss -Htln "sport = :$port")" ]; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

telvara_harness_wait_listening() {  # PORT: 0 once sshd listens there, 1 when it ended
  local port=$1
  for _ in $(seq 100); do
    if grep -q "Server listening on 127.0.0.1 port $port" "$TELVARA_TEST_SSH_DIR/sshd.log" 2>/dev/null \
        && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      return 0
    fi
    kill -0 "$TELVARA_TEST_SSHD_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

telvara_harness_write_sshd_config() {
  local port=$1 d=$TELVARA_TEST_SSH_DIR
  cat >"$d/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $d/host_ed25519
PidFile $d/sshd.pid
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AuthorizedKeysFile $d/authorized_keys/%u
StrictModes yes
PermitUserEnvironment no
PermitRootLogin no
AllowUsers telvara-remote-*
PermitTTY no
PrintMotd no
X11Forwarding no
MaxStartups 64
MaxSessions 64
LogLevel INFO
SetEnv PATH=$d/bin:/usr/local/bin:/usr/bin:/bin
EOF
}

telvara_harness_privsep_folder() {
  # Under the lock on /run, so that two harnesses neither both think they
  # made it nor remove it from under each other.
  local fd
  exec {fd}</run
  flock "$fd"
  if [ ! -d /run/sshd ]; then
    mkdir -m 755 /run/sshd && : >"$TELVARA_TEST_SSH_DIR/made-privsep"
  fi
  exec {fd}<&-
  [ -d /run/sshd ]
}

telvara_harness_release_privsep_folder() {
  local fd
  exec {fd}</run
  flock "$fd"
  compgen -G '/run/telvara-sshd.*' >/dev/null || rmdir /run/sshd 2>/dev/null
  exec {fd}<&-
}

telvara_harness_restore_backups() {  # SAVED_FOLDER
  # useradd and userdel leave the account files as they were (but for their
  # times) and rewrite the backup copies; put those back, unless someone else
  # changed the account files in the meantime (then the backups are theirs).
  local saved=$1 f name
  for f in "${TELVARA_HARNESS_ACCOUNT_FILES[@]}"; do
    name=${f##*/}
    if ! [ -e "$saved/$name" ] || ! cmp -s "$saved/$name" "$f"; then
      continue
    fi
    touch -r "$saved/$name" "$f"
    if [ -e "$saved/$name-" ]; then
      cp -p "$saved/$name-" "$f-"
    else
      rm -f "$f-"
    fi
  done
}

telvara_harness_sshd_of() {  # FOLDER: PIDs of sshd processes serving FOLDER/sshd_config
  local cmdline args
  for cmdline in /proc/[0-9]*/cmdline; do
    args=$(tr '\0' ' ' 2>/dev/null <"$cmdline")
    if [[ $args == *"-f $1/sshd_config "* ]]; then
      cmdline=${cmdline#/proc/}
      echo "${cmdline%/cmdline}"
    fi
  done
}

telvara_harness_wait_gone() {  # PID: 0 once it has ended (zombie or reaped) within 5 s
  local state
  for _ in $(seq 50); do
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    [ -z "$state" ] || [ "${state:0:1}" = Z ] && return 0
    sleep 0.1
  done
  return 1
}

telvara_harness_descendants() {  # PID: every process below it
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$child"
    telvara_harness_descendants "$child"
  done
}
