#!/usr/bin/env bash
# Includes point down only: nothing outside app/ includes app/; no subsystem
# includes another's window part (*/ui/); the core (a subsystem outside its
# ui/) includes neither widgets/ nor any ui/; platform/ includes only
# platform/, widgets/ only widgets/ and platform/.
# Usage: include-rule.sh SOURCE_DIR. Prints each include that points up.
set -euo pipefail
cd "$1"

folders=(platform widgets settings service formats mail logview gps database text machine)
present=()
for f in "${folders[@]}"; do [ -d "$f" ] && present+=("$f"); done

bad=$(grep -rnE '^#include "[a-z]+/' --include='*.h' --include='*.cpp' "${present[@]}" | awk -F'[:"]' '
  {
    split($1, f, "/"); split($4, i, "/")
    ui = ($4 ~ /(^|\/)ui\//)
    inUi = ($1 ~ /(^|\/)ui\//)
    core = (f[1] != "platform" && f[1] != "widgets" && !inUi)
  }
  i[1] == "app" ||
  (i[2] == "ui" && i[1] != f[1]) ||
  (core && (i[1] == "widgets" || ui)) ||
  (f[1] == "platform" && i[1] != "platform") ||
  (f[1] == "widgets" && i[1] != "widgets" && i[1] != "platform")
' || true)

if [ -n "$bad" ]; then
  echo "$bad"
  echo "includes that point up (see above)"
  exit 1
fi
