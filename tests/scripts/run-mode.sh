#!/usr/bin/env bash
# scripts/run.sh's choice of mode, with every command it runs stubbed: the
# build, the packages, systemctl and the built programs. Each case sets up a
# machine and checks the mode started, the one line that says why, and what
# was installed; nothing outside a temporary folder is touched.
# usage: run-mode.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAILED: $case_name: $*"; failures=$((failures + 1)); }

# A copy of the scripts, beside a "build" whose programs only say how they ran.
tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build/release/collector" "$work/bin"
cp "$source_dir"/scripts/{run.sh,install-deps.sh,install-user-unit.sh} "$tree/scripts/"
echo "ExecStart=$tree/build/release/collector/telvara-collector --user" > "$tree/build/release/collector/MainFrm.user.service"
# Where the build puts them: the window at the top, the collector in collector/.
cat > "$tree/build/release/collector/telvara-collector" <<'STUB'
#!/bin/sh
[ "$1" = --user ] && echo "$STUB_OWN" || echo "$STUB_SHARED"
STUB
cat > "$tree/build/release/telvara-admin" <<'STUB'
#!/bin/sh
echo "admin:$*" >> "$STUB_LOG"
STUB
cat > "$work/bin/cmake" <<'STUB'
#!/bin/sh
exit 0
STUB
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
echo "install ok installed"
STUB
cat > "$work/bin/systemctl" <<'STUB'
#!/bin/sh
echo "systemctl:$*" >> "$STUB_LOG"
[ "$STUB_USER_MANAGER" = yes ]
STUB
chmod +x "$tree/build/release/collector/telvara-collector" "$tree/build/release/telvara-admin" "$work/bin/"*

# CASE SHARED_FOLDER(missing|writable|locked) USER_MANAGER(yes|no) -> ADMIN_ARGS LINE_PATTERN UNIT(yes|no)
run_case() {
  case_name="$1 folder, user manager $2"
  local home=$work/home-$1-$2 shared=$work/shared-$1-$2
  rm -rf "$home" "$shared"
  mkdir -p "$home"
  case $1 in
    writable) mkdir -p "$shared" ;;
    locked) mkdir -p "$shared"; chmod 0555 "$shared" ;;
  esac
  : > "$work/log"
  [ -z "${RUN_AS:-}" ] || chown -R "$RUN_AS:$RUN_AS" "$home" "$work/log" $([ -e "$shared" ] && echo "$shared")
  local out status=0
  out=$(env -i PATH="$work/bin:/usr/bin:/bin" HOME="$home" STUB_LOG="$work/log" STUB_SHARED="$shared" \
        STUB_OWN="$home/.local/share/Kestrane/Telvara" STUB_USER_MANAGER="$2" \
        ${RUN_AS:+setpriv --reuid=$RUN_AS --regid=$RUN_AS --clear-groups} bash "$tree/scripts/run.sh" 2>&1) || status=$?
  [ $status -eq 0 ] || fail "exit status $status: $out"
  [ "$(grep -c . <<< "$out")" -eq 1 ] || fail "said more than one line: $out"
  grep -Eq "$4" <<< "$out" || fail "said '$out', expected /$4/"
  grep -qx "admin:$3" "$work/log" || fail "started $(grep admin: "$work/log" || echo nothing), expected admin:$3"
  local unit=$home/.config/systemd/user/MainFrm.service
  if [ "$5" = yes ]; then
    grep -q -- "--user" "$unit" 2>/dev/null || fail "no per-user unit in $unit"
    grep -qx "systemctl:--user daemon-reload" "$work/log" || fail "the user manager was not told"
  else
    [ ! -e "$unit" ] || fail "installed a unit it should not have"
  fi
  [ "$1" != missing ] || [ ! -e "$shared" ] || fail "created the machine-wide folder"
  chmod -R u+w "$shared" 2>/dev/null || true
}

# A normal account: root would pass the write check of a locked folder.
if [ "$(id -u)" -eq 0 ]; then
  RUN_AS=65534
  chmod 0755 "$work"
  chown -R 65534:65534 "$work"
fi

run_case writable yes "" "^Machine-wide mode: .* is set up and this account may change it\.$" no
run_case missing yes "--user" "^Per-user mode \(--user\), because the package's machine-wide set-up \(.*\) is not in place: settings in .*/\.local/share/Kestrane/Telvara, the service MainFrm\.service in your own service manager\.$" yes
run_case locked yes "--user" "^Per-user mode \(--user\), because this account may not change .* \(only members of the group .* may\)" yes
run_case missing no "--user" "^Per-user mode \(--user\), because .*; no user service manager runs, so the service cannot be started here\.$" no

[ $failures -eq 0 ] || exit 1
echo "run.sh's choice of mode: 4 passed, 0 failed"
