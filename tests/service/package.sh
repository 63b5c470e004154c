#!/usr/bin/env bash
# Builds the Debian package from this build, checks it as Debian does
# (lintian), reads its control data and contents, and, as root, installs,
# runs and removes it in a throw-away root: an overlay over this machine's
# own root in a mount namespace, so that nothing outside it changes.
# usage: package.sh BUILD_DIR
set -euo pipefail
build=$1
fail() { echo "FAILED: $*"; exit 1; }

# In the mount namespace: install, run and remove the package built below.
install_in_throwaway_root() {
  local deb=$1 work=$2 root=$2/root
  mkdir -p "$root" "$work/upper" "$work/overlay-work"
  mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/overlay-work" "$root"
  mount --bind /proc "$root/proc"
  mount --bind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/tmp"
  mount -t tmpfs tmpfs "$root/run"  # no systemd running in there: nothing is reloaded
  cp "$deb" "$root/tmp/"
  chroot "$root" dpkg -i "/tmp/$(basename "$deb")" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
  grep -q '^telvara-collector:' "$root/etc/passwd" || fail "no user telvara-collector after installing"
  local gid
  gid=$(awk -F: '$1 == "telvara" { print $3 }' "$root/etc/group")
  [ "$(stat -c '%a %u %g' "$root/var/lib/Kestrane/Telvara")" = "2770 0 $gid" ] || fail "data folder after installing"
  getfacl -c "$root/var/lib/Kestrane/Telvara/telvaralog.txt" 2> /dev/null | grep -q '^user:[0-9a-z-]*:rw-$' \
    || fail "the collector's ACL entry on the log after installing"
  chroot "$root" /usr/bin/telvara-admin --version | grep -qx 'telvara-admin [0-9.]*' || fail "telvara-admin --version"
  chroot "$root" /usr/sbin/telvara-collector --version | grep -qx 'telvara-collector [0-9.]*' || fail "telvara-collector --version"
  grep -qx 'ExecStart=/usr/sbin/telvara-collector' "$root/usr/lib/systemd/system/MainFrm.service" || fail "the unit's program"
  appstreamcli validate --no-net "$root/usr/share/metainfo/org.kestrane.TelvaraAdministrator.metainfo.xml" > /dev/null \
    || fail "appstreamcli validate"
  chroot "$root" dpkg -r telvara > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r"; }
  [ ! -e "$root/usr/bin/telvara-admin" ] || fail "still installed after removing"
  [ -d "$root/var/lib/Kestrane/Telvara" ] || fail "removing took the administrator's data"
}
if [ -n "${TELVARA_INSTALL_DEB:-}" ]; then
  install_in_throwaway_root "$TELVARA_INSTALL_DEB" "$TELVARA_INSTALL_WORK"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/telvara_*.deb)

if command -v lintian > /dev/null; then
  # (Its "running with root privileges" notice goes to standard error.)
  lintian --pedantic "$deb" 2>/dev/null | tee "$work/lintian.txt"
  [ ! -s "$work/lintian.txt" ] || fail "lintian has findings"
else
  echo "skipped: lintian (not installed)"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for needed in systemd polkitd qt6-wayland libqt6svg6 libqt6core6 libqt6widgets6 libsystemd0; do
  [[ ",$depends," == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
dpkg-deb -c "$deb" | awk '{print $6}' > "$work/contents"
for file in ./usr/bin/telvara-admin ./usr/sbin/telvara-collector ./usr/lib/systemd/system/MainFrm.service \
            ./usr/lib/sysusers.d/telvara.conf ./usr/lib/tmpfiles.d/telvara.conf \
            ./usr/share/polkit-1/rules.d/50-telvara.rules ./usr/share/applications/telvara-admin.desktop \
            ./usr/share/icons/hicolor/scalable/apps/telvara-admin.svg ./usr/share/man/man1/telvara-admin.1.gz \
            ./usr/share/man/man8/telvara-collector.8.gz ./usr/share/metainfo/org.kestrane.TelvaraAdministrator.metainfo.xml \
            ./usr/libexec/telvara-helper ./usr/lib/systemd/system/telvara-helper.service \
            ./usr/share/dbus-1/system.d/org.kestrane.Telvara1.conf ./usr/share/dbus-1/system-services/org.kestrane.Telvara1.service \
            ./usr/share/polkit-1/actions/org.kestrane.telvara.policy ./usr/share/man/man8/telvara-helper.8.gz \
            ./usr/share/doc/telvara/copyright; do
  grep -qx "$file" "$work/contents" || fail "the package lacks $file"
done
mkdir "$work/control"
dpkg-deb -e "$deb" "$work/control"
grep -q 'systemd-sysusers' "$work/control/postinst" || fail "postinst does not create the accounts"
if grep -Eq 'systemctl .*(start|enable)' "$work/control/postinst"; then fail "postinst starts or enables the unit"; fi
desktop-file-validate "$(dirname "$0")/../../dist/telvara-admin.desktop"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the package in a throw-away root needs root"
  echo "package: 1 passed, 0 failed"
  exit 0
fi
mkdir "$work/install"
TELVARA_INSTALL_DEB=$deb TELVARA_INSTALL_WORK=$work/install unshare --mount --propagation private bash "$0" "$build"
echo "package: 1 passed, 0 failed"
