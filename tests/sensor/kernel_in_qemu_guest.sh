#!/usr/bin/env bash
# Boots Debian's kernel (unpacked from its package, see
# tests/guest/guest-files.sh) in QEMU's PC with the kernel's own i2c-piix4,
# i2c-dev and lm75 modules loaded, and QEMU's i2c-ddc at SMBus address 0x4b
# (it answers a read-word with 0x00, 0xFF: 0.5 degrees). The static
# calidor-probe then runs as a user who may open /dev/i2c-0 and nothing else:
#
#   1. unset CALIDOR_PORTS: the reading comes through the kernel's adapter;
#   2. with the lm75 driver bound at 0x4b: through its hwmon input, same text;
#   3. as root with CALIDOR_PORTS=ports: the raw ports are refused, since
#      i2c-piix4 drives the host.
#
#   kernel_in_qemu_guest.sh <calidor-probe> [<calidor-kernel-read-bench>]
#
# With the bench, it also measures the CPU cost of a read as the user, through
# the adapter and through the lm75 driver, and prints the figures.
#
# Exit 0 when the serial output shows what it must, 77 to skip.
set -euo pipefail

probe=$1
bench=${2:-}
boot_timeout=240

. "$(dirname "$0")/../guest/guest-boot.sh"
guest_setup

root=$work/root
mkdir -p "$root/bin" "$root/proc" "$root/sys" "$root/dev" "$root/etc" "$root/modules" "$root/home/user"
cp "$GUEST_BUSYBOX" "$root/bin/busybox"
for applet in sh mount poweroff echo insmod su chown chmod ls cat sleep; do ln -s busybox "$root/bin/$applet"; done
cp "$probe" "$root/bin/calidor-probe"
if [ -n "$bench" ]; then cp "$bench" "$root/bin/calidor-kernel-read-bench"; fi
for module in drivers/i2c/i2c-dev drivers/i2c/busses/i2c-piix4 drivers/hwmon/lm75; do
  found=$(ls "$GUEST_MODULES/kernel/$module".ko* 2>/dev/null | head -n 1 || true)
  [ -n "$found" ] || skip "the guest kernel has no $module module"
  case $found in
    *.ko) cp "$found" "$root/modules/" ;;
    *.ko.xz) xz -dc "$found" >"$root/modules/$(basename "$found" .xz)" ;;
    *) skip "cannot unpack $found" ;;
  esac
done
echo 'root:x:0:0:root:/:/bin/sh' >"$root/etc/passwd"
echo 'user:x:1000:1000:user:/home/user:/bin/sh' >>"$root/etc/passwd"
printf 'root:x:0:\nuser:x:1000:\n' >"$root/etc/group"
cat >"$root/init" <<'INIT'
#!/bin/sh
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
insmod /modules/i2c-piix4.ko
insmod /modules/i2c-dev.ko
insmod /modules/lm75.ko
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -e /dev/i2c-0 ] && break; sleep 1; done
echo "adapter: $(cat /sys/bus/i2c/devices/i2c-0/name)"
# The user may open that adapter's node and no other device node of the bus.
chmod 600 /dev/i2c-*
chown user /dev/i2c-0
run_probe() {
  echo "=== $1 start ==="
  shift
  "$@"
  echo "=== exit status: $? ==="
}
run_probe kernel su user -s /bin/sh -c /bin/calidor-probe
bench() { [ -x /bin/calidor-kernel-read-bench ] && su user -s /bin/sh -c "/bin/calidor-kernel-read-bench 1 0x97 $1"; }
bench 2000
echo lm75 0x4b >/sys/bus/i2c/devices/i2c-0/new_device
for _ in 1 2 3 4 5; do ls /sys/bus/i2c/devices/0-004b/hwmon >/dev/null 2>&1 && break; sleep 1; done
echo "lm75 input: $(cat /sys/bus/i2c/devices/0-004b/hwmon/hwmon*/temp1_input)"
run_probe hwmon su user -s /bin/sh -c /bin/calidor-probe
bench 2000
run_probe ports env CALIDOR_PORTS=ports /bin/calidor-probe
poweroff -f
INIT
ln -s busybox "$root/bin/env"
chmod 755 "$root/init"
guest_boot "$boot_timeout" -device i2c-ddc,address=0x4b
# section <name>: what one run of the probe printed.
section() { sed -n "/^=== $1 start ===$/,/^=== exit status/p" <<<"$log"; }
expect_in() { grep -qE -- "$2" <<<"$(section "$1")" || fail "$1: no line matching: $2"; }

# The firmware's screen codes may precede the first line of the init.
base=0x$(sed -nE 's/^.*adapter: SMBus PIIX4 adapter at ([0-9a-f]{4})$/\1/p' <<<"$log")
[ "$base" != 0x ] || fail "i2c-piix4 made no adapter i2c-0"
# With lm75 bound at 0x4b the address is busy for i2c-dev (the ioctl that
# selects it fails), so a reading there in the hwmon run came from the driver.
for run in kernel hwmon; do
  expect_in $run "^Sensor source: the kernel's SMBus adapter i2c-0 \(piix4_smbus on 0000:00:01\.3, base $base\)$"
  rows=$(section $run | grep -E "^ +1  $base +4[89A-F]h " || true)
  [ "$(wc -l <<<"$rows")" -eq 8 ] || fail "$run: not eight table rows for device 1"
  [ "$(grep -c ' N/A$' <<<"$rows")" -eq 7 ] || fail "$run: not seven N/A rows"
  grep -qE "4Bh +0\.5C / 32\.9F +DeviceNumber=1 BusAddress=3$" <<<"$rows" || fail "$run: no reading at 4Bh"
  expect_in $run "^=== exit status: 0 ===$"
  if section $run | grep -q "^Port"; then fail "$run: the probe asked for the ports"; fi
done
grep -qE "^lm75 input: 500$" <<<"$log" || fail "the lm75 driver did not bind at 0x4b"
expect_in ports "raw I/O ports are refused: the kernel driver piix4_smbus drives the SMBus host of the PIIX4 at 0000:00:01.3"
expect_in ports "^=== exit status: 2 ===$"
sed -n "/adapter: /,/^=== exit status: 2/p" <<<"$log"
echo "PASS"
