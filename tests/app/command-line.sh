#!/usr/bin/env bash
# Both programs answer --help and --version on standard output with exit 0,
# without a display; an unknown option is a one-line error and exit 2.
# usage: command-line.sh TELVARA_ADMIN TELVARA_COLLECTOR VERSION
set -uo pipefail
admin=$1 collector=$2 version=$3
fail() { echo "FAILED: $*"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

for program in "$admin" "$collector"; do
  name=$(basename "$program")
  out=$("$program" --help 2>/dev/null); rc=$?
  [ $rc -eq 0 ] || fail "$name --help exit $rc"
  [[ "$out" == *"Usage:"*"--version"* ]] || fail "$name --help: $out"
  out=$("$program" --version 2>/dev/null); rc=$?
  [ $rc -eq 0 ] && [ "$out" = "$name $version" ] || fail "$name --version: '$out' exit $rc"
  [ "$("$program" -v 2>/dev/null)" = "$name $version" ] || fail "$name -v"
  err=$("$program" --no-such-option 2>&1 >/dev/null); rc=$?
  [ $rc -eq 2 ] || fail "$name --no-such-option exit $rc"
  [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] && [[ "$err" == *"no-such-option"* ]] || fail "$name error: $err"
  out=$("$program" --no-such-option 2>/dev/null)
  [ -z "$out" ] || fail "$name wrote to standard output on an error"
done
echo "command line: 1 passed, 0 failed"
