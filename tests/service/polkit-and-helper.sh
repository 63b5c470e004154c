# Sourced by the namespace tests: polkit with the package's actions and rule
# (and no other rule), then polkitd and the package's helper on the bus at
# $1, with the helper asking the service manager on the same bus. Needs a
# private mount namespace, root, and $work for its files.
# usage: start_polkit_and_helper BUS HELPER SOURCE_DIR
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
  "$helper" --address "$bus" 2> "$work/helper.log" &
  local name
  for name in org.freedesktop.PolicyKit1 org.kestrane.Telvara1; do
    for _ in $(seq 200); do
      busctl --address="$bus" status "$name" > /dev/null 2>&1 && break
      sleep 0.05
    done
    busctl --address="$bus" status "$name" > /dev/null 2>&1 \
      || { echo "FAILED: $name is not on the bus"; tail -n 20 "$work/polkit.log" "$work/helper.log"; return 1; }
  done
}
