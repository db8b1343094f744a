#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The desktop program never holds a capability, even where its port helper is
# granted cap_sys_rawio: a Qt plugin of the user's own, loaded into calidor run
# by an unprivileged account, finds CapEff and CapPrm empty, with the real
# ports (through the granted helper) and with the simulated board.
# Usage: program_holds_no_capability.sh <calidor> <calidor-ports> <plugin folder>
set -eu
calidor=$1 helper=$2 plugins=$3
skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to grant a file capability and to run as nobody"
command -v setcap >/dev/null || skip "setcap is not installed (libcap2-bin)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/calidor-caps.XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT
chmod 755 "$dir"
cp "$calidor" "$dir/calidor"
cp "$helper" "$dir/calidor-ports"
setcap cap_sys_rawio+ep "$dir/calidor-ports" || skip "this file system keeps no file capabilities"
cp -r "$plugins" "$dir/plugins"
chmod -R a+rX "$dir"

fail=0
for ports in real sim; do
  report="$dir/report-$ports"
  : >"$report"
  chmod 666 "$report"
  mkdir -m 777 "$dir/home-$ports"
  set -- HOME="$dir/home-$ports" XDG_CONFIG_HOME="$dir/home-$ports" QT_QPA_PLATFORM=offscreen \
    QT_PLUGIN_PATH="$dir/plugins" QT_QPA_GENERIC_PLUGINS=capsprobe CALIDOR_CAPS_REPORT="$report"
  # "real" forces the raw ports: left to choose, a machine without a PIIX4
  # would take another source and never start the helper.
  if [ "$ports" = sim ]; then set -- "$@" CALIDOR_PORTS=sim; else set -- "$@" CALIDOR_PORTS=ports; fi
  # A network namespace of its own: the single-instance lock of a Calidor
  # running elsewhere on this machine must not end it early.
  env -i "$@" unshare --net setpriv --reuid=65534 --regid=65534 --clear-groups "$dir/calidor" \
    >"$dir/out-$ports" 2>&1 &
  pid=$!
  i=0
  while ! grep -q loaded "$report" && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done
  # Give the gate time to start the helper before the program is looked at.
  sleep 2
  status="/proc/$pid/status"
  program_caps=$(grep -E '^Cap(Eff|Prm)' "$status" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
  echo "== $ports: the plugin saw"
  cat "$report"
  echo "== $ports: the program, later"
  echo "$program_caps"
  echo "== $ports: its output"
  cat "$dir/out-$ports"
  grep -q loaded "$report" || { echo "FAIL ($ports): the plugin was never loaded"; fail=1; }
  for field in CapEff CapPrm CapAmb; do
    grep -q "^$field:[[:space:]]*0000000000000000$" "$report" || { echo "FAIL ($ports): plugin $field not empty"; fail=1; }
  done
  if echo "$program_caps" | grep -vq '0000000000000000$'; then
    echo "FAIL ($ports): the program holds a capability later on"; fail=1
  fi
done
# Without port access here, the granted helper said why, in one line.
grep -q "calidor: no port access: iopl" "$dir/out-real" || grep -q "iopl" "$dir/out-real" ||
  { echo "FAIL: no reason on stderr for the refused port access"; fail=1; }
exit $fail
