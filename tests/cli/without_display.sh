#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The built or installed program answers --version, --help and a wrong option
# with neither a display nor a session bus, and with the right exit status.
#
#   without_display.sh <calidor executable> <expected version>
set -u
calidor=$1
version=$2
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failed=0

# matches <pattern, or "" for nothing at all> <file>
matches() {
  if [ -z "$1" ]; then [ ! -s "$2" ]; else grep -q -- "$1" "$2"; fi
}

check() {
  expected_status=$1 expected_out=$2 expected_err=$3
  shift 3
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM= \
    timeout 20 "$calidor" "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -ne "$expected_status" ] || ! matches "$expected_out" "$out" || ! matches "$expected_err" "$err"; then
    echo "FAIL: calidor $* ended $status (want $expected_status)" >&2
    sed 's/^/  out: /' "$out" >&2
    sed 's/^/  err: /' "$err" >&2
    failed=1
  else
    echo "ok: calidor $* -> $status"
  fi
}

check 0 "^Calidor $version\$" "" --version
check 0 '^Usage: calidor' "" --help
check 0 'CALIDOR_PORTS' "" --help
check 2 "" 'unknown option --no-such-option' --no-such-option
check 2 "" 'unexpected argument' stray-argument
exit $failed
