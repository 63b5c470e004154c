#!/usr/bin/env bash
# Installs the per-user unit MainFrm.service of a build into the account's
# own systemd configuration and tells its user manager. Nothing outside the
# account's home (or $XDG_CONFIG_HOME) is touched.
# usage: install-user-unit.sh BUILD_DIR
set -euo pipefail

build=$1
folder=${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user
mkdir -p "$folder"
# The user manager does not get this shell's environment: a data folder
# given here goes into the unit, so that the collector and the window use
# the same one.
data=
if [[ "${XDG_DATA_HOME:-}" == /* ]]; then
  data="Environment=\"XDG_DATA_HOME=$XDG_DATA_HOME\""
fi
awk -v data="$data" '{ print } /^\[Service\]$/ && data != "" { print data }' \
  "$build/collector/MainFrm.user.service" > "$folder/MainFrm.service.new"
chmod 0644 "$folder/MainFrm.service.new"
mv "$folder/MainFrm.service.new" "$folder/MainFrm.service"
systemctl --user daemon-reload
