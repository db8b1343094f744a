#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up a fresh Debian 12 machine, builds, and runs Calidor.
#
# Calidor chooses its sensor source itself (the kernel's SMBus, the raw ports,
# or the processor's own sensor); this says which one it gets. Only where none
# can be reached (a virtual machine without sensors) does it run on the
# simulated board, and without a display on a virtual one with a tray; it says
# so when it does. The program itself never falls back to the simulation: that
# choice is made here, through CALIDOR_PORTS.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build=${CALIDOR_BUILD_DIR:-$top/build}

state=$(mktemp -d "${TMPDIR:-/tmp}/calidor-run.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$state"
}
trap cleanup EXIT

if [ -z "${CALIDOR_PORTS+set}" ]; then
  # The probe takes the source the program will take (the kernel's SMBus, the
  # raw ports, or the processor's own sensor); it exits with 2 when none of
  # them can be reached by this user.
  probe_status=0
  probe_out=$("$build/calidor-probe" 2>"$state/probe-errors") || probe_status=$?
  if [ "$probe_status" -eq 2 ]; then
    echo "run: no sensor reachable here: $(head -n 1 "$state/probe-errors" | sed 's/^calidor-probe: //')"
    echo 45500 >"$state/temperature"
    export CALIDOR_PORTS="sim:temp=$state/temperature"
    echo "run: using the simulated board (PIIX4 at PCI device 7, LM75 at 48h)."
    echo "run: its temperature is read from $state/temperature in milli-degrees; e.g. echo 71000 > $state/temperature"
    echo "run: choose device 7 and address 48h in Setting > General Item to read it."
  else
    echo "run: $(grep -m 1 -E '^(Sensor source|Port space): ' <<<"$probe_out")"
    grep -E 'DeviceNumber=' <<<"$probe_out" | sed 's/^/run: sensor found: /' || true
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
  mkdir -p "$build/artifacts"
  echo "run: no display: started the virtual display $DISPLAY (Xvfb) with a tray (trayer)."
  echo "run: a screenshot is written to $build/artifacts/run-screenshot.png every 5 seconds."
  setsid bash -c 'while sleep 5; do import -window root "$1" 2>/dev/null || true; done' _ \
    "$build/artifacts/run-screenshot.png" &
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
