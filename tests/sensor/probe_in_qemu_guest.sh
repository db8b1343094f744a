#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Boots Debian's kernel (unpacked from its package, see
# tests/guest/guest-files.sh) in QEMU's PC with an initramfs whose init runs the
# static calidor-probe as root: the direct port space (iopl, then root given
# up for nobody and every capability dropped) drives QEMU's PIIX4 with real
# in/out instructions.
#
#   probe_in_qemu_guest.sh <calidor-probe> sensor|nosensor
#   probe_in_qemu_guest.sh <calidor-probe> helper <calidor-ports>
#
# "sensor" puts QEMU's i2c-ddc at SMBus address 0x4a (it answers a read-word
# with 0x00, 0xFF: 0.5 degrees); "nosensor" leaves the bus empty. "helper"
# (with the sensor) also has the init talk to the port helper over its
# protocol, as root: it must drop every capability, read the sensor at the
# base its own probe returned and refuse any other base.
# Exit 0 when the serial output shows what it must, 77 to skip.
set -euo pipefail

probe=$1
variant=$2
helper=${3:-}
boot_timeout=150

. "$(dirname "$0")/../guest/guest-boot.sh"
guest_setup

# The initramfs: busybox for the shell, mount and poweroff; the probe; an init
# that gives the probe a console, /proc (for its capability report) and /sys,
# and runs the udev rule's root step first, as udev would.
guest_root sh mount poweroff echo
cp "$probe" "$root/bin/calidor-probe"
guest_root_step
cat >"$root/init" <<'INIT'
#!/bin/sh
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
echo
/bin/calidor-smbus-record
echo "=== calidor-probe start ==="
/bin/calidor-probe
echo "=== calidor-probe exit status: $? ==="
poweroff -f
INIT
chmod 755 "$root/init"
if [ "$variant" = helper ]; then
  cp "$helper" "$root/bin/calidor-ports"
  for applet in sleep cat grep sed head mkfifo; do ln -sf busybox "$root/bin/$applet"; done
  # Runs after the probe, before the power-off.
  cat >"$root/helper-session" <<'SESSION'
echo "=== calidor-ports start ==="
mkfifo /requests
/bin/calidor-ports </requests >/answers &
helper=$!
exec 3>/requests
answered() { i=0; while [ "$(grep -c . /answers)" -lt "$1" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done; }
answered 1
grep -E '^Cap(Eff|Prm|Amb|Bnd)|^NoNewPrivs' /proc/$helper/status | sed 's/^/helper status: /'
printf 'base 1\n' >&3
answered 2
base=$(sed -n '2s/^ok //p' /answers)
printf 'read 0000 95\n' >&3
printf 'read %s 95\n' "$base" >&3
answered 4
exec 3>&-
wait $helper
echo "=== calidor-ports exit status: $? ==="
sed 's/^/helper said: /' /answers
SESSION
  sed -i 's|^poweroff -f$|[ -f /helper-session ] \&\& . /helper-session\npoweroff -f|' "$root/init"
fi
devices=()
[ "$variant" = sensor ] || [ "$variant" = helper ] && devices=(-device i2c-ddc,address=0x4a)
guest_boot "$boot_timeout" "${devices[@]}"
expect() { grep -qE -- "$1" <<<"$log" || fail "no line matching: $1"; }

expect "^Port space: the real I/O ports$"
expect "^Port access: granted"
expect "^Capabilities after the grant: CapEff 0000000000000000 \(empty\)$"
expect "^Root given up: now uid 65534, gid 65534, no supplementary group$"
expect "^Configuration space: read by root through the kernel \(sysfs\), not through the ports$"
expect "^calidor-smbus-record: PIIX4 at device 1: SMBus host at 0x"
base=$(sed -nE 's/^PIIX4 function 3 at device 1, SMBus base (0x[0-9a-f]{4})$/\1/p' <<<"$log")
[ -n "$base" ] || fail "no PIIX4 function 3 at device 1"
[ "$(grep -c '^PIIX4 function 3 at' <<<"$log")" -eq 1 ] || fail "more than one PIIX4 function 3"
[ "$base" != 0xfffe ] || fail "no SMBus base"
echo "SMBus base assigned by the guest's firmware: $base"
rows=$(grep -E "^ +1  $base +4[89A-F]h " <<<"$log" || true)
[ "$(wc -l <<<"$rows")" -eq 8 ] || fail "not eight table rows for device 1"
if [ "$variant" = helper ]; then
  hex=$(printf %04x "$base")
  for field in CapEff CapPrm CapAmb; do
    expect "^helper status: $field:[[:space:]]+0000000000000000$"
  done
  expect "^helper status: NoNewPrivs:[[:space:]]+1$"
  expect "^helper said: ready the real I/O ports$"
  expect "^helper said: ok $hex$"
  expect "^helper said: refused not an SMBus base the probe found$"
  expect "^helper said: ok 00ff$"
  expect "^=== calidor-ports exit status: 0 ===$"
  sed -n "/=== calidor-ports start ===/,/=== calidor-ports exit status/p;/^helper said/p" <<<"$log"
fi
if [ "$variant" = sensor ] || [ "$variant" = helper ]; then
  [ "$(grep -c ' N/A$' <<<"$rows")" -eq 7 ] || fail "not seven N/A rows"
  grep -qE "4Ah +0\.5C / 32\.9F +DeviceNumber=1 BusAddress=2$" <<<"$rows" || fail "no reading at 4Ah"
  expect "^=== calidor-probe exit status: 0 ===$"
else
  [ "$(grep -c ' N/A$' <<<"$rows")" -eq 8 ] || fail "not eight N/A rows"
  expect "^=== calidor-probe exit status: 1 ===$"
fi
sed -n "/=== calidor-probe start ===/,/=== calidor-probe exit status/p" <<<"$log"
echo "PASS"
