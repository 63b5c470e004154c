# Sourced by the namespace tests: polkit with the package's actions and rule
# (and no other rule), then polkitd and the package's helper on the bus at
# $1, with the helper asking the service manager on the same bus. Needs a
# private mount namespace, root, and $work for its files. Without HELPER the
# helper is left for the bus to start when it is first called.
# usage: start_polkit_and_helper BUS HELPER|"" SOURCE_DIR
start_polkit_and_helper() {
  local bus=$1 helper=$2 src=$3
  mkdir -p "$work/actions" "$work/rules" "$work/etc-rules"
  cp /usr/share/polkit-1/actions/*.policy "$work/actions/"
  cp "$src/helper/org.kestrane.telvara.policy" "$work/actions/"
  cp "$src/collector/50-telvara.rules" "$work/rules/"
  mount --bind "$work/actions" /usr/share/polkit-1/actions
  mount --bind "$work/rules" /usr/share/polkit-1/rules.d
  if [ -d /etc/polkit-1/rules.d ]; then mount --bind "$work/etc-rules" /etc/polkit-1/rules.d; fi
  DBUS_SYSTEM_BUS_ADDRESS=$bus /usr/lib/polkit-1/polkitd --no-debug > "$work/polkit.log" 2>&1 &
  local name names=org.freedesktop.PolicyKit1
  if [ -n "$helper" ]; then
    "$helper" --address "$bus" 2> "$work/helper.log" &
    names="$names org.kestrane.Telvara1"
  fi
  for name in $names; do
    for _ in $(seq 200); do
      busctl --address="$bus" status "$name" > /dev/null 2>&1 && break
      sleep 0.05
    done
    busctl --address="$bus" status "$name" > /dev/null 2>&1 \
      || { echo "FAILED: $name is not on the bus"; tail -n 20 "$work/polkit.log"; return 1; }
  done
}

# The helper as the package installs it for D-Bus to start on demand: its
# D-Bus service file in SERVICE_DIR and its unit in $units, for this build's
# program, told where the system bus is (a nested manager has none).
# usage: install_helper_for_activation HELPER SOURCE_DIR SERVICE_DIR BUS
install_helper_for_activation() {
  local helper=$1 src=$2 services=$3 bus=$4
  local libexec
  libexec=$(dirname "$helper")
  mkdir -p "$services" "$units/telvara-helper.service.d"
  sed "s|@TELVARA_LIBEXECDIR@|$libexec|" "$src/helper/org.kestrane.Telvara1.service.in" > "$services/org.kestrane.Telvara1.service"
  sed "s|@TELVARA_LIBEXECDIR@|$libexec|" "$src/helper/telvara-helper.service.in" > "$units/telvara-helper.service"
  cat > "$units/telvara-helper.service.d/test.conf" <<UNIT
[Unit]
DefaultDependencies=no
[Service]
Environment=DBUS_SYSTEM_BUS_ADDRESS=$bus
StandardError=file:$work/helper.log
# What a manager nested in a container cannot set up; the rest applies.
PrivateTmp=no
ProtectHome=no
ProtectKernelTunables=no
ProtectKernelLogs=no
UNIT
}
