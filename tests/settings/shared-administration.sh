#!/usr/bin/env bash
# Two administrators, members of the group telvara but not root, save the
# settings in turn and each reads the other's save; a person outside the group
# reads nothing, saves nothing and is told why. The accounts are real: in a
# mount namespace of its own, copies of /etc/passwd and /etc/group with the
# accounts added are mounted over the real ones, and setpriv switches to them.
# Nothing outside the namespace is touched.
# usage: shared-administration.sh TEST_PROGRAM
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: switching between accounts needs root (setpriv, mounts)"
  exit 77
fi
if [ "${TELVARA_IN_NAMESPACE:-}" != 1 ]; then
  exec env TELVARA_IN_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi

program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

group=64000
cp /etc/passwd "$work/passwd"
cp /etc/group "$work/group"
echo "telvara:x:$group:alice,bob" >> "$work/group"
for entry in alice:64001 bob:64002 carol:64003; do
  name=${entry%%:*} id=${entry##*:}
  echo "$name:x:$id:$id::$work/home/$name:/usr/sbin/nologin" >> "$work/passwd"
  echo "$name:x:$id:" >> "$work/group"
  mkdir -p "$work/home/$name"
  chown "$id:$id" "$work/home/$name"
done
mount --bind "$work/passwd" /etc/passwd
mount --bind "$work/group" /etc/group

# The shared folder as the installation makes it.
base=$work/base
mkdir -p "$base/Kestrane/Telvara"
chmod 755 "$base" "$base/Kestrane"
chown "root:$group" "$base/Kestrane/Telvara"
chmod 2770 "$base/Kestrane/Telvara"
settings=$base/Kestrane/Telvara/Telvara.ini

turn() {  # USER EXPECTED SAVED [outsider]
  local user=$1
  env -i PATH="$PATH" HOME="$work/home/$user" QT_QPA_PLATFORM=offscreen \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    TELVARA_SHARED_BASE="$base" TELVARA_EXPECT_SERVER="$2" TELVARA_SAVE_SERVER="$3" ${4:+TELVARA_OUTSIDER=1} \
    setpriv --reuid="$user" --regid="$user" --init-groups "$program" --gtest_brief=1
}
owner_group_mode() { stat -c '%U %g %a' "$settings"; }
expect() {  # WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || { echo "FAILED: $1: $2, expected $3"; exit 1; }
}

turn alice "mail.example.com" "pop.alice.example"  # the design value: no file yet
expect "after alice's save" "$(owner_group_mode)" "alice $group 660"
turn bob "pop.alice.example" "pop.bob.example"
expect "after bob's save" "$(owner_group_mode)" "bob $group 660"
turn alice "pop.bob.example" "pop.alice.again"
expect "after alice's second save" "$(owner_group_mode)" "alice $group 660"
turn carol "" "" outsider  # nothing loaded: the design values
expect "after the outsider" "$(owner_group_mode)" "alice $group 660"
grep -q '^Server=pop.alice.again$' "$settings" || { echo "FAILED: the last save is not in the file"; exit 1; }
echo "shared administration: 4 passed, 0 failed"
