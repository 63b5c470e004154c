#!/usr/bin/env bash
# Installs the build into a throw-away root and checks what installing puts
# there: the collector's user and the administrators' group (sysusers.d), the
# shared data folder (tmpfiles.d), the unit as systemd reads it and how much
# of the system it exposes, and the polkit rule.
# usage: installation.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr > /dev/null
unit=$stage/usr/lib/systemd/system/MainFrm.service
fail() { echo "FAILED: $*"; exit 1; }

# The user, the group and the folder, as a package's scripts create them.
mkdir -p "$stage/etc"
systemd-sysusers --root="$stage" > /dev/null 2>&1
grep -q '^telvara-collector:x:[0-9]*:[0-9]*:Telvara collector service:/var/lib/Kestrane/Telvara:/usr/sbin/nologin$' "$stage/etc/passwd" \
  || fail "no system user telvara-collector"
gid=$(awk -F: '$1 == "telvara" { print $3 }' "$stage/etc/group")
[ -n "$gid" ] || fail "no group telvara"
# The collector's account is no administrator: not in the group, and no account telvara.
awk -F: '$1 == "telvara" { print $4 }' "$stage/etc/group" | grep -q telvara-collector && fail "the collector is in the group telvara"
grep -q '^telvara:' "$stage/etc/passwd" && fail "an account telvara exists"
if [ "$(id -u)" -eq 0 ]; then
  # ACL entries name the accounts as the staged root has them.
  unshare --mount --propagation private bash -c 'mount --bind "$1/etc/passwd" /etc/passwd &&
    mount --bind "$1/etc/group" /etc/group && systemd-tmpfiles --root="$1" --create' - "$stage" > /dev/null
  [ "$(stat -c '%a %u %g' "$stage/var/lib/Kestrane")" = "755 0 0" ] || fail "company folder: $(stat -c '%a %u %g' "$stage/var/lib/Kestrane")"
  [ "$(stat -c '%a %u %g' "$stage/var/lib/Kestrane/Telvara")" = "2770 0 $gid" ] \
    || fail "data folder: $(stat -c '%a %u %g' "$stage/var/lib/Kestrane/Telvara")"
  # The collector's own rights there: enter and read, append to its log.
  uid=$(awk -F: '$1 == "telvara-collector" { print $3 }' "$stage/etc/passwd")
  acl=$(getfacl -n -c "$stage/var/lib/Kestrane/Telvara" 2> /dev/null)
  grep -qx "user:$uid:r-x" <<< "$acl" || fail "folder ACL: $acl"
  grep -qx "default:user:$uid:r--" <<< "$acl" || fail "folder default ACL: $acl"
  [ "$(getfacl -n -c "$stage/var/lib/Kestrane/Telvara/telvaralog.txt" | grep "^user:$uid:")" = "user:$uid:rw-" ] \
    || fail "log ACL: $(getfacl -n -c "$stage/var/lib/Kestrane/Telvara/telvaralog.txt")"
else
  echo "skipped: the data folder's owner (needs root)"
fi

# The unit as systemd reads it, pointed at the staged program.
checked=$stage/MainFrm.service
sed -E "s|^ExecStart=.*/telvara-collector|ExecStart=$stage/usr/sbin/telvara-collector|" "$unit" > "$checked"
grep -q '^User=telvara-collector$' "$checked" || fail "the unit does not run as telvara-collector"
systemd-analyze verify --man=no "$checked"
exposure=$(systemd-analyze security --offline=yes --no-pager "$checked" | sed -n 's/.*Overall exposure level for MainFrm.service: \([0-9.]*\).*/\1/p')
echo "systemd-analyze security exposure: $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.0) }' || fail "exposure $exposure is above 2.0"

# The helper's unit: root, but with nothing else.
helperUnit=$stage/telvara-helper.service
sed -E "s|^ExecStart=.*/telvara-helper|ExecStart=$stage/usr/libexec/telvara-helper|" \
  "$stage/usr/lib/systemd/system/telvara-helper.service" > "$helperUnit"
systemd-analyze verify --man=no "$helperUnit"
exposure=$(systemd-analyze security --offline=yes --no-pager "$helperUnit" | sed -n 's/.*Overall exposure level for telvara-helper.service: \([0-9.]*\).*/\1/p')
echo "systemd-analyze security exposure of the helper: $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 3.0) }' || fail "helper exposure $exposure is above 3.0"
grep -q "^Exec=/usr/libexec/telvara-helper$" "$stage/usr/share/dbus-1/system-services/org.kestrane.Telvara1.service" \
  || fail "D-Bus service file"
[ -f "$stage/usr/share/dbus-1/system.d/org.kestrane.Telvara1.conf" ] || fail "no D-Bus policy for the helper"
[ -f "$stage/usr/share/polkit-1/actions/org.kestrane.telvara.policy" ] || fail "no polkit actions"

# The polkit rule: group members get the package's two actions, and nobody
# any of systemd's (a real polkitd is asked in least-privilege.sh).
rule=$stage/usr/share/polkit-1/rules.d/50-telvara.rules
if command -v node > /dev/null; then
  node - "$rule" <<'JS' || fail "polkit rule"
const rule = require('fs').readFileSync(process.argv[2], 'utf8');
let check;
const polkit = { Result: { YES: 'yes', NOT_HANDLED: 'not handled' }, addRule: f => { check = f; } };
new Function('polkit', rule)(polkit);
const ask = (group, id, unit, verb) => check(
  { id, lookup: k => ({ unit, verb })[k] }, { isInGroup: g => g === group });
const cases = [
  ['telvara', 'org.kestrane.telvara.service-control', undefined, undefined, 'yes'],
  ['telvara', 'org.kestrane.telvara.service-autostart', undefined, undefined, 'yes'],
  ['users', 'org.kestrane.telvara.service-control', undefined, undefined, 'not handled'],
  ['telvara-collector', 'org.kestrane.telvara.service-control', undefined, undefined, 'not handled'],
  ['telvara', 'org.freedesktop.systemd1.manage-units', 'MainFrm.service', 'start', 'not handled'],
  ['telvara', 'org.freedesktop.systemd1.manage-unit-files', 'MainFrm.service', undefined, 'not handled'],
  ['telvara-collector', 'org.freedesktop.systemd1.manage-units', 'MainFrm.service', 'start', 'not handled'],
];
for (const [group, id, unit, verb, expected] of cases) {
  const got = ask(group, id, unit, verb);
  if (got !== expected) { console.log(`${group} ${id} ${unit} ${verb}: ${got}, expected ${expected}`); process.exit(1); }
}
JS
else
  echo "skipped: the polkit rule's logic (no node to run it)"
fi
echo "installation: 1 passed, 0 failed"
