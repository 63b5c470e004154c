#!/usr/bin/env bash
# Installs what is missing, builds warning-free and runs every test twice:
# a normal build, then a build with AddressSanitizer and
# UndefinedBehaviorSanitizer whose findings are fatal.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run build test

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DTELVARA_WERROR=ON "$@"
  cmake --build "$dir" --parallel 2
  local status=0
  ctest --test-dir "$dir" --output-on-failure --parallel 2 || status=$?
  # A skipped test says why.
  grep -h '^skipped: ' "$dir/Testing/Temporary/LastTest.log" | sort -u | sed 's/^/  /' || true
  return $status
}

echo "== normal build"
run_suite build/test

echo "== sanitizer build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
run_suite build/sanitize -DTELVARA_SANITIZE=ON
