#!/usr/bin/env bash
# Boots Debian's kernel (unpacked from its package, see
# tests/guest/guest-files.sh) in QEMU's PC with an initramfs whose init runs the
# static calidor-probe: the direct port space (iopl, then every capability
# dropped) drives QEMU's PIIX4 with real in/out instructions.
#
#   probe_in_qemu_guest.sh <calidor-probe> sensor|nosensor
#
# "sensor" puts QEMU's i2c-ddc at SMBus address 0x4a (it answers a read-word
# with 0x00, 0xFF: 0.5 degrees); "nosensor" leaves the bus empty.
# Exit 0 when the serial output shows what it must, 77 to skip.
set -euo pipefail

probe=$1
variant=$2
boot_timeout=150

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; echo "--- serial output ---"; cat "$work/serial.log" 2>/dev/null || true; exit 1; }

command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
guest_files=$(dirname "$0")/../guest/guest-files.sh
status=0
files=$("$guest_files") || status=$?
[ "$status" -eq 77 ] && skip "no guest kernel and busybox (see above)"
[ "$status" -eq 0 ] || { echo "FAIL: $guest_files ended with status $status"; exit 1; }
eval "$files"
kernel=$GUEST_KERNEL
busybox=$GUEST_BUSYBOX

work=$(mktemp -d)
qemu_pid=
cleanup() {
  if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill -KILL "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The initramfs: busybox for the shell, mount and poweroff; the probe; an init
# that gives the probe a console, /proc (for its capability report) and /sys.
root=$work/root
mkdir -p "$root/bin" "$root/proc" "$root/sys" "$root/dev"
cp "$busybox" "$root/bin/busybox"
for applet in sh mount poweroff echo; do ln -s busybox "$root/bin/$applet"; done
cp "$probe" "$root/bin/calidor-probe"
cat >"$root/init" <<'INIT'
#!/bin/sh
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
echo "=== calidor-probe start ==="
/bin/calidor-probe
echo "=== calidor-probe exit status: $? ==="
poweroff -f
INIT
chmod 755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd.gz"

devices=()
[ "$variant" = sensor ] && devices=(-device i2c-ddc,address=0x4a)
# no_timer_check: under a busy host, TCG can be too slow for the kernel's
# IO-APIC timer check, which then panics. No network card: nothing to boot
# from it, and its option ROM only costs time.
qemu-system-x86_64 -machine pc -accel tcg -m 256 -nographic -no-reboot -net none \
  -kernel "$kernel" -initrd "$work/initrd.gz" -append "console=ttyS0 panic=-1 quiet no_timer_check" \
  "${devices[@]}" </dev/null >"$work/serial.log" 2>&1 &
qemu_pid=$!
for ((i = 0; i < boot_timeout * 10; i++)); do
  kill -0 "$qemu_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$qemu_pid" 2>/dev/null && fail "the guest did not power off within ${boot_timeout} s"
wait "$qemu_pid" || true
qemu_pid=

log=$(tr -d '\r' <"$work/serial.log")
expect() { grep -qE -- "$1" <<<"$log" || fail "no line matching: $1"; }

expect "^Port space: the real I/O ports$"
expect "^Port access: granted"
expect "^Capabilities after the grant: CapEff 0000000000000000 \(empty\)$"
expect "^Ports usable: yes"
base=$(sed -nE 's/^PIIX4 function 3 at device 1, SMBus base (0x[0-9a-f]{4})$/\1/p' <<<"$log")
[ -n "$base" ] || fail "no PIIX4 function 3 at device 1"
[ "$(grep -c '^PIIX4 function 3 at' <<<"$log")" -eq 1 ] || fail "more than one PIIX4 function 3"
[ "$base" != 0xfffe ] || fail "no SMBus base"
echo "SMBus base assigned by the guest's firmware: $base"
rows=$(grep -E "^ +1  $base +4[89A-F]h " <<<"$log" || true)
[ "$(wc -l <<<"$rows")" -eq 8 ] || fail "not eight table rows for device 1"
if [ "$variant" = sensor ]; then
  [ "$(grep -c ' N/A$' <<<"$rows")" -eq 7 ] || fail "not seven N/A rows"
  grep -qE "4Ah +0\.5C / 32\.9F +DeviceNumber=1 BusAddress=2$" <<<"$rows" || fail "no reading at 4Ah"
  expect "^=== calidor-probe exit status: 0 ===$"
else
  [ "$(grep -c ' N/A$' <<<"$rows")" -eq 8 ] || fail "not eight N/A rows"
  expect "^=== calidor-probe exit status: 1 ===$"
fi
sed -n "/=== calidor-probe start ===/,/=== calidor-probe exit status/p" <<<"$log"
echo "PASS"
