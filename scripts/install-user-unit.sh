#!/usr/bin/env bash
# Installs the per-user unit MainFrm.service of a build into the account's
# own systemd configuration and tells its user manager. Nothing outside the
# account's home (or $XDG_CONFIG_HOME) is touched.
# usage: install-user-unit.sh BUILD_DIR
set -euo pipefail

build=$1
folder=${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user
mkdir -p "$folder"
install -m 0644 "$build/collector/MainFrm.user.service" "$folder/MainFrm.service"
systemctl --user daemon-reload
