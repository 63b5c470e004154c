#!/usr/bin/env bash
# Installs the Debian packages that a group of work needs: "run" (running the
# window), "build" (building it), "test" (running the tests). With no group
# named, all three.
# usage: install-deps.sh [run] [build] [test]
set -euo pipefail

run_packages=(
  qt6-qpa-plugins qt6-wayland libqt6svg6 fonts-dejavu-core ca-certificates
  dbus-daemon systemd polkitd
  libqt6sql6-odbc unixodbc tdsodbc
  openssh-client
)
build_packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsystemd-dev libpcre2-dev libcurl4-openssl-dev libssl-dev unixodbc-dev
)
test_packages=(
  libgtest-dev libgmock-dev
  xvfb xauth weston
  dovecot-core dovecot-pop3d dovecot-imapd python3-aiosmtpd openssl
  libqt6sql6-sqlite libsqliteodbc libsqlite3-dev
  locales
  dpkg-dev lintian appstream desktop-file-utils acl
  openssh-server iproute2 procps  # the remote tests: a real sshd, ss and pgrep/pkill
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(run build test)
packages=()
for group in "${groups[@]}"; do
  case $group in
    run) packages+=("${run_packages[@]}") ;;
    build) packages+=("${build_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    *) echo "install-deps.sh: unknown group '$group' (run, build or test)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root, then run this command again:" >&2
    echo "    su -c 'apt-get update && apt-get install -y --no-install-recommends ${missing[*]}'" >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"

# Debian starts and enables a machine-wide Dovecot when it is installed; the
# tests run their own on 127.0.0.1. One that this script brought in is switched
# off again, so that no mail server of ours answers on the network.
if [[ " ${missing[*]} " == *" dovecot-core "* ]] && [ -d /run/systemd/system ]; then
  echo "Switching off the system's Dovecot service, installed only for the tests"
  "${as_root[@]}" systemctl disable --now dovecot.service dovecot.socket || true
fi
