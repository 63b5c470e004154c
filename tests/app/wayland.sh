#!/usr/bin/env bash
# The window on Wayland: a headless Weston compositor, and every page shown
# and rendered through Qt's Wayland platform.
# usage: wayland.sh WINDOW_SCREENSHOTS
set -uo pipefail
program=$1
if ! command -v weston > /dev/null; then
  echo "skipped: no Weston to run a Wayland session"
  exit 77
fi
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=headless-backend.so --socket=telvara-test --idle-time=0 > "$work/weston.log" 2>&1 &
compositor=$!
trap 'kill $compositor 2>/dev/null; wait $compositor 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/telvara-test" ] && break
  sleep 0.05
done
# Under the sanitizers: libwayland-client leaves memory at exit that is not
# the window's; leaks are checked by every other window test.
[ -z "${ASAN_OPTIONS:-}" ] || export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
out=$(WAYLAND_DISPLAY=telvara-test QT_QPA_PLATFORM=wayland timeout 60 "$program" "$work/shots" 2>&1)
status=$?
if [ $status -ne 0 ] || [[ "$out" != *"platform: wayland"* ]] || [ "$(ls "$work/shots" | wc -l)" -ne 10 ]; then
  echo "FAILED: the window on Wayland (exit $status)"
  echo "$out" | tail -n 20
  tail -n 20 "$work/weston.log"
  exit 1
fi
echo "wayland: 1 passed, 0 failed"
