#!/usr/bin/env bash
# The include rule on a tree of one file each: a file, the folder it includes
# from, and whether the rule lets it pass.
set -euo pipefail
rule="$(dirname "$0")/include-rule.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cases=(
  # file                          include                  verdict
  "settings/ProfileFile.cpp       platform/SafeFile.h      ok"
  "settings/ProfileFile.cpp       service/Contract.h       ok"
  "settings/ui/Binder.cpp         widgets/TRadioGroup.h    ok"
  "settings/ui/Binder.cpp         settings/ui/Other.h      ok"
  "widgets/Widgets.cpp            platform/Platform.h      ok"
  "settings/ProfileFile.cpp       app/TMainFrm.h           bad"
  "settings/ui/Binder.cpp         formats/ui/TfmtFrame.h   bad"
  "settings/ProfileFile.cpp       widgets/Widgets.h        bad"
  "settings/ProfileFile.cpp       settings/ui/Binder.h     bad"
  "logview/LogFile.cpp            platform/linux/ui/Box.h  bad"
  "text/TextUtil.cpp              widgets/Widgets.h        bad"
  "platform/Platform.h            settings/Keys.h          bad"
  "widgets/Widgets.cpp            settings/Keys.h          bad"
)

failed=0
for row in "${cases[@]}"; do
  read -r file include verdict <<< "$row"
  rm -rf "${tree:?}"/*
  mkdir -p "$tree/$(dirname "$file")"
  echo "#include \"$include\"" > "$tree/$file"
  got=ok
  bash "$rule" "$tree" > /dev/null || got=bad
  if [ "$got" != "$verdict" ]; then
    echo "FAIL: $file including $include: expected $verdict, got $got"
    failed=1
  fi
done
exit $failed
