#!/usr/bin/env bash
# What a member of the group telvara, someone outside it and the collector's
# own account may do to the service, asked of the real parts: a system-type
# bus with the real D-Bus policies (systemd's, polkit's, the helper's), a real
# polkitd with the package's actions and rule, the package's helper, and a
# real systemd manager serving the collector's unit on that bus. All of it in
# mount and PID namespaces of its own, with the accounts added to copies of
# /etc/passwd and /etc/group there; nothing outside is touched.
# usage: least-privilege.sh HELPER COLLECTOR UNIT SOURCE_DIR
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the least-privilege test needs root for its namespaces, mounts and accounts"
  exit 77
fi
if [ "${TELVARA_IN_NAMESPACE:-}" != 1 ]; then
  exec env TELVARA_IN_NAMESPACE=1 unshare --pid --fork --mount --mount-proc --propagation private bash "$0" "$@"
fi

helper=$1
collector=$2
unit=$3
src=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
passed=0
failed=0
check() {  # WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1: $3, expected $2"; fi
}

# The accounts: alice administers (group telvara), carol does not, and the
# collector runs as telvara-collector, outside the group.
cp /etc/passwd "$work/passwd"
cp /etc/group "$work/group"
sed -i '/^telvara:/d; /^telvara-collector:/d' "$work/passwd" "$work/group"
echo "telvara:x:64000:alice" >> "$work/group"
for entry in alice:64001 carol:64003 telvara-collector:64004; do
  name=${entry%%:*} id=${entry##*:}
  echo "$name:x:$id:$id::/nonexistent:/usr/sbin/nologin" >> "$work/passwd"
  echo "$name:x:$id:" >> "$work/group"
done
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/group" /etc/group
as() { local user=$1; shift; setpriv --reuid="$user" --regid="$user" --init-groups "$@"; }

export XDG_RUNTIME_DIR=$work/runtime
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/systemd/user" "$work/units"
chmod 755 "$XDG_RUNTIME_DIR"  # the bus is for every account here

# The bus: a system bus's default policy (deny, then what each service's own
# file allows). systemd takes up a bus only once it runs as one of its own
# units, on the socket it hands over.
policy='<policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <include>/usr/share/dbus-1/system.d/org.freedesktop.systemd1.conf</include>
  <include>/usr/share/dbus-1/system.d/org.freedesktop.PolicyKit1.conf</include>
  <include>'"$src"'/helper/org.kestrane.Telvara1.conf</include>
  <servicedir>'"$work"'/services</servicedir>'

mkdir -p "$work/data"
units=$work/units
source "$(dirname "$0")/user-manager.sh"
install_collector_unit "$unit" "$collector" "$work/data"
source "$(dirname "$0")/polkit-and-helper.sh"
# The helper is not started here: the first call has the bus start it
# through systemd, as on an installed system.
install_helper_for_activation "$helper" "$src" "$work/services" "unix:path=$XDG_RUNTIME_DIR/bus"
start_user_manager system "$policy"
# Only now the bus is the system bus for everything that follows (a manager
# that looked for it there while starting would wait for itself).
export DBUS_SYSTEM_BUS_ADDRESS=$bus
start_polkit_and_helper "$bus" "" "$src"

# pkcheck: who is granted what, as polkitd decides it for a process of each account.
decision() {  # USER ACTION [DETAIL...]
  local user=$1 action=$2; shift 2
  setpriv --reuid="$user" --regid="$user" --init-groups sleep 30 &
  local pid=$! uid
  uid=$(id -u "$user")
  # Asked only once the process is the account's own (setpriv has switched).
  for _ in $(seq 100); do
    [ "$(awk '/^Uid:/ { print $2 }' "/proc/$pid/status" 2> /dev/null)" = "$uid" ] && break
    sleep 0.02
  done
  local status=0
  pkcheck --action-id "$action" --process "$pid" "$@" > /dev/null 2>&1 || status=$?
  kill "$pid" 2> /dev/null || true
  case $status in 0) echo granted ;; 1) echo refused ;; 2) echo "needs an administrator" ;; *) echo "pkcheck $status" ;; esac
}
echo "pkcheck:"
for user in alice carol telvara-collector; do
  for action in org.kestrane.telvara.service-control org.kestrane.telvara.service-autostart; do
    expected=$([ "$user" = alice ] && echo granted || echo "needs an administrator")
    got=$(decision "$user" "$action")
    printf '  %-18s %-40s %s\n' "$user" "$action" "$got"
    check "$user $action" "$expected" "$got"
  done
  for verb in start stop restart; do
    got=$(decision "$user" org.freedesktop.systemd1.manage-units --detail unit MainFrm.service --detail verb "$verb")
    printf '  %-18s %-40s %s\n' "$user" "systemd1.manage-units $verb" "$got"
    check "$user systemd $verb" "needs an administrator" "$got"
  done
  got=$(decision "$user" org.freedesktop.systemd1.manage-unit-files)
  printf '  %-18s %-40s %s\n' "$user" "systemd1.manage-unit-files" "$got"
  check "$user systemd unit files" "needs an administrator" "$got"
done

# The helper's methods, called as each account would.
call() {  # USER METHOD [SIGNATURE ARGS...]: the error name, or "ok"
  local user=$1 method=$2; shift 2
  local out
  if out=$(as "$user" busctl --address="$bus" call org.kestrane.Telvara1 /org/kestrane/Telvara1 \
             org.kestrane.Telvara1.Service "$method" "$@" 2>&1); then
    echo ok
  else
    echo "$out" | sed -n 's/^Call failed: //p' | head -n 1
  fi
}
state() { busctl --address="$bus" get-property org.freedesktop.systemd1 /org/freedesktop/systemd1/unit/MainFrm_2eservice \
            org.freedesktop.systemd1.Unit ActiveState | tr -d '"' | sed 's/^s //'; }
file_state() { busctl --address="$bus" get-property org.freedesktop.systemd1 /org/freedesktop/systemd1/unit/MainFrm_2eservice \
                 org.freedesktop.systemd1.Unit UnitFileState | tr -d '"' | sed 's/^s //'; }
settle() { for _ in $(seq 100); do [ "$(state)" = "$1" ] && return; sleep 0.05; done; }

busctl --address="$bus" call org.freedesktop.systemd1 /org/freedesktop/systemd1 org.freedesktop.systemd1.Manager \
  LoadUnit s MainFrm.service > /dev/null
echo "helper:"
check "the helper before its first call" no "$(busctl --address="$bus" status org.kestrane.Telvara1 > /dev/null 2>&1 && echo yes || echo no)"
# busctl allows polkit to ask for a password, as the window does; here no
# agent is there to ask, so polkit says no. Without asking, it says one is needed.
check "carol Start" "Access denied" "$(call carol Start)"
check "the helper, started by the bus through its unit" active \
  "$(busctl --address="$bus" get-property org.freedesktop.systemd1 /org/freedesktop/systemd1/unit/telvara_2dhelper_2eservice \
       org.freedesktop.systemd1.Unit ActiveState | tr -d '"' | sed 's/^s //')"
check "carol Start, not interactive" "Interactive authentication required." \
  "$(as carol busctl --address="$bus" --allow-interactive-authorization=no call org.kestrane.Telvara1 \
       /org/kestrane/Telvara1 org.kestrane.Telvara1.Service Start 2>&1 | sed -n 's/^Call failed: //p')"
check "state after carol's Start" inactive "$(state)"
check "telvara-collector Start" "Access denied" "$(call telvara-collector Start)"
check "alice Start" ok "$(call alice Start)"
settle active
check "state after alice's Start" active "$(state)"
check "carol Stop" "Access denied" "$(call carol Stop)"
check "state after carol's Stop" active "$(state)"
check "alice Restart" ok "$(call alice Restart)"
check "alice Stop" ok "$(call alice Stop)"
settle inactive
check "state after alice's Stop" inactive "$(state)"
check "carol SetStartWithSystem" "Access denied" "$(call carol SetStartWithSystem b true)"
check "alice SetStartWithSystem true" ok "$(call alice SetStartWithSystem b true)"
check "unit file after alice enabled it" enabled "$(file_state)"
check "alice SetStartWithSystem false" ok "$(call alice SetStartWithSystem b false)"
check "unit file after alice disabled it" disabled "$(file_state)"
# No unit, path or job mode can be given: --job-mode=flush has no way in.
check "alice Start with a mode" "Invalid arguments 's' to call org.kestrane.Telvara1.Service.Start(), expecting ''." \
  "$(call alice Start s flush)"
# systemd itself, asked directly by a member, says no: the rule grants none of its actions.
direct=$(as alice busctl --address="$bus" call org.freedesktop.systemd1 /org/freedesktop/systemd1 \
           org.freedesktop.systemd1.Manager StartUnit ss MainFrm.service flush 2>&1 || true)
check "alice StartUnit --job-mode=flush directly" inactive "$(state)"
echo "  alice's own StartUnit: ${direct#Call failed: }"
# Nobody but root may take the helper's name.
own=$(as alice busctl --address="$bus" call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus \
        RequestName su org.kestrane.Telvara1 0 2>&1 || true)
case $own in *"Access denied"*) check "alice owns the helper's name" refused refused ;;
             *) check "alice owns the helper's name" refused "$own" ;; esac

# The shared folder as the package's tmpfiles.d entry makes it, and the
# collector's account in it: it reads the settings the window replaced, appends
# to the log the window cleared, and can do nothing else there.
echo "the shared folder:"
mkdir -p "$work/root/etc"
cp /etc/passwd /etc/group "$work/root/etc/"
systemd-tmpfiles --root="$work/root" --create "$src/collector/telvara.tmpfiles" > /dev/null
data=$work/root/var/lib/Kestrane/Telvara
chmod 755 "$work/root" "$work/root/var" "$work/root/var/lib"
save() {  # as the window saves: a temporary file beside it, renamed over it
  as alice sh -c 'umask 077; t=$(mktemp "$1/.Telvara.ini.save-XXXXXX") && printf "%s" "$2" > "$t" && chmod 0660 "$t" && mv "$t" "$1/Telvara.ini"' - "$data" "$1"
}
save "[EMAIL]
Transport=IMAP4/SMTP
UpdateUnitIdx=0
"
tries() { if as "$1" sh -c "$2" > /dev/null 2>&1; then echo may; else echo "may not"; fi; }
check "collector reads the saved settings" may "$(tries telvara-collector "cat '$data/Telvara.ini'")"
check "collector changes the settings" "may not" "$(tries telvara-collector "echo x >> '$data/Telvara.ini'")"
check "collector replaces the settings" "may not" "$(tries telvara-collector "cp /dev/null '$data/new' && mv '$data/new' '$data/Telvara.ini'")"
check "collector creates a file" "may not" "$(tries telvara-collector "touch '$data/other'")"
check "collector removes the log" "may not" "$(tries telvara-collector "rm -f '$data/telvaralog.txt'")"
check "carol reads the settings" "may not" "$(tries carol "cat '$data/Telvara.ini'")"
as alice truncate -s 0 "$data/telvaralog.txt"  # "Clear Log" empties the file in place
check "alice saves again" may "$(save "[EMAIL]
Transport=POP3/SMTP
" && echo may)"
setpriv --reuid=telvara-collector --regid=telvara-collector --init-groups "$collector" --data-dir "$data" > /dev/null 2>&1 &
collectorPid=$!
for _ in $(seq 100); do grep -q "collector started" "$data/telvaralog.txt" 2> /dev/null && break; sleep 0.05; done
kill -TERM "$collectorPid"; wait "$collectorPid" || true
check "the collector logged what it read" 1 "$(grep -c "collector started: transport POP3/SMTP" "$data/telvaralog.txt")"
check "the collector's stop is logged" 1 "$(grep -c "Telvara collector stopped" "$data/telvaralog.txt")"

echo "least privilege: $passed passed, $failed failed"
if [ "$failed" -ne 0 ]; then
  echo "--- helper"; cat "$work/helper.log"; echo "--- polkit"; tail -n 20 "$work/polkit.log"
  echo "--- systemd"; tail -n 20 "$work/systemd.log"
  exit 1
fi
