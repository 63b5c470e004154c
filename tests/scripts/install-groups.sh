#!/usr/bin/env bash
# scripts/install-deps.sh's groups, on a machine where nothing is installed:
# apt-get, sudo and systemctl are stubbed and say what they were asked.
# usage: install-groups.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin"
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
echo "not-installed"
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
[ "$1" = update ] || echo "apt-get $*" >> "$STUB_LOG"
STUB
cat > "$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat > "$work/bin/systemctl" <<'STUB'
#!/bin/sh
echo "systemctl $*" >> "$STUB_LOG"
STUB
chmod +x "$work/bin/"*

failures=0
# GROUPS -> packages asked for, packages never asked for
check() {
  local groups=$1 wanted=$2 unwanted=$3 status=0
  : > "$work/log"
  PATH="$work/bin:$PATH" STUB_LOG="$work/log" bash "$source_dir/scripts/install-deps.sh" $groups > /dev/null || status=$?
  [ $status -eq 0 ] || { echo "FAILED: '$groups': exit status $status"; failures=$((failures + 1)); }
  local asked=" $(grep '^apt-get' "$work/log" | tr '\n' ' ') "
  for p in $wanted; do
    [[ $asked == *" $p "* ]] || { echo "FAILED: '$groups' did not install $p"; failures=$((failures + 1)); }
  done
  for p in $unwanted; do
    [[ $asked != *" $p "* ]] || { echo "FAILED: '$groups' installed $p"; failures=$((failures + 1)); }
  done
}

check "run build" "qt6-wayland libqt6sql6-odbc tdsodbc cmake qt6-base-dev libsystemd-dev" \
  "dovecot-core weston lintian libgtest-dev xvfb"
check "run" "qt6-wayland polkitd" "cmake g++ dovecot-core"
check "" "qt6-wayland cmake dovecot-core weston lintian libgtest-dev openssh-server iproute2 procps" ""

# Dovecot brought in by the script is switched off again where systemd runs.
if [ -d /run/systemd/system ]; then
  check "test" "dovecot-core" ""
  grep -q "^systemctl disable --now dovecot.service dovecot.socket$" "$work/log" \
    || { echo "FAILED: the system's Dovecot was not switched off"; failures=$((failures + 1)); }
  check "run build" "" "dovecot-core"
  ! grep -q "^systemctl" "$work/log" \
    || { echo "FAILED: systemctl called without Dovecot installed"; failures=$((failures + 1)); }
fi

if PATH="$work/bin:$PATH" STUB_LOG="$work/log" bash "$source_dir/scripts/install-deps.sh" tests 2> /dev/null; then
  echo "FAILED: an unknown group was taken"; failures=$((failures + 1))
fi
[ $failures -eq 0 ]
