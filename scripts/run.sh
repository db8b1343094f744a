#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs Calidor.
#
# On a machine without the sensor hardware or without port access it runs on
# the simulated board, and without a display on a virtual one with a tray; it
# says so when it does. The program itself never falls back silently: the
# choice is made here, through CALIDOR_PORTS.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build=${CALIDOR_BUILD_DIR:-$top/build}

has_piix4_smbus() {
  local d
  for d in /sys/bus/pci/devices/*; do
    [ "$(cat "$d/vendor" 2>/dev/null)" = 0x8086 ] && [ "$(cat "$d/device" 2>/dev/null)" = 0x7113 ] && return 0
  done
  return 1
}

has_port_access() {
  # Port access needs CAP_SYS_RAWIO for iopl in the port helper: root, or its
  # file capability (calidor itself is never granted one).
  [ "$(id -u)" -eq 0 ] && return 0
  getcap "$build/calidor-ports" 2>/dev/null | grep -q cap_sys_rawio
}

state=$(mktemp -d "${TMPDIR:-/tmp}/calidor-run.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$state"
}
trap cleanup EXIT

if [ -z "${CALIDOR_PORTS+set}" ]; then
  if ! has_piix4_smbus || ! has_port_access; then
    echo 45500 >"$state/temperature"
    export CALIDOR_PORTS="sim:temp=$state/temperature"
    echo "run: no PIIX4 SMBus with port access here: using the simulated board (PIIX4 at PCI device 7, LM75 at 48h)."
    echo "run: its temperature is read from $state/temperature in milli-degrees; e.g. echo 71000 > $state/temperature"
    echo "run: choose device 7 and address 48h in Setting > General Item to read it."
  fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
  # The helpers get sessions of their own: Ctrl-C in the terminal must reach
  # Calidor, which saves its settings, and not pull its display away first.
  setsid Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  setsid trayer --edge bottom --align right --widthtype request --height 32 --transparent false >/dev/null 2>&1 &
  pids+=($!)
  mkdir -p "$top/artifacts"
  echo "run: no display: started the virtual display $DISPLAY (Xvfb) with a tray (trayer)."
  echo "run: a screenshot is written to $top/artifacts/run-screenshot.png every 5 seconds."
  setsid bash -c 'while sleep 5; do import -window root "$1" 2>/dev/null || true; done' _ \
    "$top/artifacts/run-screenshot.png" &
  pids+=($!)
fi

echo "run: starting $build/calidor (Ctrl-C ends it and saves the settings)."
"$build/calidor" &
app=$!
trap 'kill -TERM "$app" 2>/dev/null || true' INT TERM
# A signal interrupts wait; keep waiting until the program has saved and ended.
status=0
while kill -0 "$app" 2>/dev/null; do
  wait "$app" && status=0 || status=$?
done
exit "$status"
