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
grep -q '^telvara:x:[0-9]*:[0-9]*:Telvara collector service:/var/lib/Kestrane/Telvara:/usr/sbin/nologin$' "$stage/etc/passwd" \
  || fail "no system user telvara"
gid=$(awk -F: '$1 == "telvara" { print $3 }' "$stage/etc/group")
[ -n "$gid" ] || fail "no group telvara"
if [ "$(id -u)" -eq 0 ]; then
  systemd-tmpfiles --root="$stage" --create > /dev/null
  [ "$(stat -c '%a %u %g' "$stage/var/lib/Kestrane")" = "755 0 0" ] || fail "company folder: $(stat -c '%a %u %g' "$stage/var/lib/Kestrane")"
  [ "$(stat -c '%a %u %g' "$stage/var/lib/Kestrane/Telvara")" = "2770 0 $gid" ] \
    || fail "data folder: $(stat -c '%a %u %g' "$stage/var/lib/Kestrane/Telvara")"
else
  echo "skipped: the data folder's owner (needs root)"
fi

# The unit as systemd reads it, pointed at the staged program.
checked=$stage/MainFrm.service
sed -E "s|^ExecStart=.*/telvara-collector|ExecStart=$stage/usr/sbin/telvara-collector|" "$unit" > "$checked"
grep -q '^User=telvara$' "$checked" || fail "the unit does not run as telvara"
systemd-analyze verify --man=no "$checked"
exposure=$(systemd-analyze security --offline=yes --no-pager "$checked" | sed -n 's/.*Overall exposure level for MainFrm.service: \([0-9.]*\).*/\1/p')
echo "systemd-analyze security exposure: $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.0) }' || fail "exposure $exposure is above 2.0"

# The polkit rule: group members may start, stop and restart this unit only.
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
  ['telvara', 'org.freedesktop.systemd1.manage-units', 'MainFrm.service', 'start', 'yes'],
  ['telvara', 'org.freedesktop.systemd1.manage-units', 'MainFrm.service', 'stop', 'yes'],
  ['telvara', 'org.freedesktop.systemd1.manage-units', 'MainFrm.service', 'restart', 'yes'],
  ['telvara', 'org.freedesktop.systemd1.manage-units', 'MainFrm.service', 'reload-or-restart', 'not handled'],
  ['telvara', 'org.freedesktop.systemd1.manage-units', 'sshd.service', 'start', 'not handled'],
  ['telvara', 'org.freedesktop.systemd1.manage-unit-files', 'MainFrm.service', undefined, 'not handled'],
  ['users', 'org.freedesktop.systemd1.manage-units', 'MainFrm.service', 'start', 'not handled'],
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
