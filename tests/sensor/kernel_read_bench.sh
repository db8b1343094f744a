#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Prints the CPU cost of one sensor read through the kernel: on this machine
# against fake sysfs trees (the lm75 driver's input and the processor's
# sensor, both a sysfs file read), and in the QEMU guest through the kernel's
# i2c-piix4 adapter and its lm75 driver. The guest runs under TCG emulation,
# so its figures are an upper bound of what real hardware costs.
#
#   kernel_read_bench.sh <build folder>
set -euo pipefail
build=$(cd "$1" && pwd)
bench=$build/tests/sensor/calidor-kernel-read-bench
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

pci=$tree/sys/bus/pci/devices/0000:00:07.3
mkdir -p "$pci/i2c-0/0-0048/hwmon/hwmon5" "$tree/sys/bus/pci/drivers/piix4_smbus" "$tree/dev"
echo 0x8086 >"$pci/vendor"
echo 0x7113 >"$pci/device"
ln -s "$tree/sys/bus/pci/drivers/piix4_smbus" "$pci/driver"
echo "SMBus PIIX4 adapter at 0700" >"$pci/i2c-0/name"
echo 45500 >"$pci/i2c-0/0-0048/hwmon/hwmon5/temp1_input"
: >"$tree/dev/i2c-0"
echo "host, the lm75 driver's input (fake sysfs):"
CALIDOR_SYSROOT=$tree "$bench" 7 0x91 20000

cpu=$(mktemp -d)
mkdir -p "$cpu/sys/class/hwmon/hwmon0"
echo coretemp >"$cpu/sys/class/hwmon/hwmon0/name"
echo "Package id 0" >"$cpu/sys/class/hwmon/hwmon0/temp1_label"
echo 45500 >"$cpu/sys/class/hwmon/hwmon0/temp1_input"
echo "host, the processor's sensor (fake sysfs):"
CALIDOR_SYSROOT=$cpu "$bench" 7 0x91 20000
rm -rf "$cpu"

echo "QEMU guest (TCG): first as root through /dev/i2c-0, then as an unprivileged user through lm75's temp1_input:"
results=$(mktemp -d)
trap 'rm -rf "$tree" "$results"' EXIT
"$here/../guest/guest-checks.sh" "$results" -device i2c-ddc,address=0x4a -- \
  kernel "$here/guest/kernel.sh" "$build/calidor-probe" "$bench" >/dev/null || true
grep "read bench:" "$results/kernel.out" 2>/dev/null || echo "(the guest run gave no figures)"
