# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the tests that boot a QEMU guest (bash, set -euo pipefail):
#
#   guest_setup                 exits 77 (skip) without QEMU or the guest's
#                               files; else sets GUEST_KERNEL, GUEST_MODULES,
#                               GUEST_BUSYBOX (tests/guest/guest-files.sh) and
#                               $work, a folder removed at exit with the guest
#   guest_root <applet>...      makes $root ($work/root): busybox with those
#                               applets in bin/, and proc, sys, dev, run/lock
#   guest_root_step             puts the udev rule's root step, calidor-smbus-record
#                               ($CALIDOR_SMBUS_RECORD, set by the build), in
#                               $root/bin: the guest has no udevd, so its init
#                               runs it as the rule would, before the helper
#   guest_boot <seconds> [<qemu argument>...]
#                               packs $work/root as the initramfs, boots it in
#                               QEMU's PC and waits for its init to power off;
#                               $log is then the serial output
#   skip <why>, fail <why>      end the test (fail shows the serial output)

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; echo "--- serial output ---"; cat "$work/serial.log" 2>/dev/null || true; exit 1; }

guest_setup() {
  command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
  local guest_files status=0 files
  guest_files=$(dirname "${BASH_SOURCE[0]}")/guest-files.sh
  files=$("$guest_files") || status=$?
  [ "$status" -eq 77 ] && skip "no guest kernel and busybox (see above)"
  [ "$status" -eq 0 ] || { echo "FAIL: $guest_files ended with status $status"; exit 1; }
  eval "$files"
  work=$(mktemp -d)
  qemu_pid=
  trap guest_cleanup EXIT
}

guest_root() {
  local applet
  root=$work/root
  mkdir -p "$root/bin" "$root/proc" "$root/sys" "$root/dev" "$root/run/lock"
  cp "$GUEST_BUSYBOX" "$root/bin/busybox"
  for applet in "$@"; do ln -s busybox "$root/bin/$applet"; done
}

guest_root_step() {
  [ -x "${CALIDOR_SMBUS_RECORD:-}" ] || fail "CALIDOR_SMBUS_RECORD names no root step (calidor-smbus-record)"
  cp "$CALIDOR_SMBUS_RECORD" "$root/bin/calidor-smbus-record"
}

guest_cleanup() {
  if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill -KILL "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}

guest_boot() {
  local timeout=$1 i
  shift
  (cd "$work/root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"
  # no_timer_check: under a busy host, TCG can be too slow for the kernel's
  # IO-APIC timer check, which then panics. No network card: nothing to boot
  # from it, and its option ROM only costs time.
  qemu-system-x86_64 -machine pc -accel tcg -m 256 -nographic -no-reboot -net none \
    -kernel "$GUEST_KERNEL" -initrd "$work/initrd.gz" -append "console=ttyS0 panic=-1 quiet no_timer_check" \
    "$@" </dev/null >"$work/serial.log" 2>&1 &
  qemu_pid=$!
  for ((i = 0; i < timeout * 10; i++)); do
    kill -0 "$qemu_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$qemu_pid" 2>/dev/null && fail "the guest did not power off within ${timeout} s"
  wait "$qemu_pid" || true
  qemu_pid=
  log=$(tr -d '\r' <"$work/serial.log")
}
