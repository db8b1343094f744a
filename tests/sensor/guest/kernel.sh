# SPDX-License-Identifier: GPL-2.0-or-later
# A guest check (tests/guest/guest-checks.sh): the kernel's own i2c-piix4 and
# i2c-dev modules on the guest's PIIX4, with QEMU's i2c-ddc at SMBus address
# 4Ah in the boot (it answers a read-word with 0x00, 0xFF: 0.5 degrees). The
# device nodes stay root's (mode 600), as the package leaves them. Then:
#
#   1. what the udev rule runs where a PIIX4 SMBus is: lm75 loaded (busybox
#      has no udevd, so the init loads it as the rule's `kmod load` would);
#      its own detection binds nothing at 4Ah, since i2c-ddc is no LM75;
#   2. a user with no access to /dev/i2c-*: calidor-probe cannot reach the
#      bus (no device node, no driver bound), exit 2;
#   3. root, with a hostile environment (`sudo -E`): CALIDOR_SYSROOT names a
#      tree whose hwmon input and device node are links to fifos, and
#      CALIDOR_PORTS names a fifo as the hwmon file; a writer waits on each
#      fifo and leaves a mark once anybody opens it. The probe reads the real
#      bus, gives root up, opens none of the environment's files, and binds
#      nothing: what answers at 4Ah fails lm75's identification, which the
#      probe says with the register that told it;
#   4. the administrator binds lm75 at 4Ah by hand (new_device); the same
#      user as in 2 then reads 0.5 degrees through lm75's hwmon file, with the
#      kernel source and no device node;
#   5. that user with CALIDOR_PORTS=ports: refused, as i2c-piix4 drives the
#      host.
#
# The modules are unloaded at the end, so that checks after this one in the
# same boot meet the raw ports again.
#
#   arguments: <calidor-probe> [<calidor-kernel-read-bench>]
#
# With the bench, it also measures the CPU cost of a read through the
# kernel's adapter (as root, before the binding) and through the lm75 driver
# (as the user), and prints the figures.
applets="insmod rmmod su chmod ls cat sleep mkdir mkfifo ln kill env grep wc"

guest_prepare() {
  local module found
  cp "$1" "$here/calidor-probe"
  if [ -n "${2:-}" ]; then cp "$2" "$here/calidor-kernel-read-bench"; fi
  mkdir -p "$here/modules" "$root/etc" "$root/home/user"
  for module in drivers/i2c/i2c-dev drivers/i2c/busses/i2c-piix4 drivers/hwmon/lm75; do
    found=$(ls "$GUEST_MODULES/kernel/$module".ko* 2>/dev/null | head -n 1 || true)
    [ -n "$found" ] || skip "the guest kernel has no $module module"
    case $found in
      *.ko) cp "$found" "$here/modules/" ;;
      *.ko.xz) xz -dc "$found" >"$here/modules/$(basename "$found" .xz)" ;;
      *) skip "cannot unpack $found" ;;
    esac
  done
  grep -q '^root:' "$root/etc/passwd" 2>/dev/null || echo 'root:x:0:0:root:/:/bin/sh' >>"$root/etc/passwd"
  grep -q '^user:' "$root/etc/passwd" || echo 'user:x:1000:1000:user:/home/user:/bin/sh' >>"$root/etc/passwd"
  grep -q '^root:' "$root/etc/group" 2>/dev/null || echo 'root:x:0:' >>"$root/etc/group"
  grep -q '^user:' "$root/etc/group" || echo 'user:x:1000:' >>"$root/etc/group"
}

guest_init() {
  cat <<'INIT'
insmod modules/i2c-piix4.ko
insmod modules/i2c-dev.ko
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -e /dev/i2c-0 ] && break; sleep 1; done
echo "adapter: $(cat /sys/bus/i2c/devices/i2c-0/name)"
# What the udev rule runs for the PIIX4's SMBus: kmod load i2c-dev lm75.
insmod modules/lm75.ko
echo "after lm75's detection: $(ls /sys/bus/i2c/devices/i2c-0 | grep -c '^0-00') client devices on i2c-0"
echo "device nodes: $(ls -l /dev/i2c-0)"
run_probe() {
  echo "=== $1 start ==="
  shift
  "$@"
  echo "=== exit status: $? ==="
}
bench() { [ -x "$here/calidor-kernel-read-bench" ] && "$@"; }
bench "$here/calidor-kernel-read-bench" 1 0x95 2000
run_probe nonode su user -s /bin/sh -c "$here/calidor-probe"

# The hostile environment: each file it names is a link to a fifo whose
# writer leaves a mark when the fifo is opened.
mkdir -p /hostile/sys/bus/pci/devices/0000:00:07.3/i2c-5/5-0048/hwmon/hwmon0 /hostile/sys/bus/pci/drivers/piix4_smbus /hostile/dev /marks
pci=/hostile/sys/bus/pci/devices/0000:00:07.3
echo 0x8086 >$pci/vendor
echo 0x7113 >$pci/device
ln -s /hostile/sys/bus/pci/drivers/piix4_smbus $pci/driver
echo "SMBus PIIX4 adapter at 0900" >$pci/i2c-5/name
writers=
for name in hwmon node secret; do
  mkfifo /hostile/$name.fifo
  (echo 77000 >/hostile/$name.fifo && echo opened >/marks/$name) &
  writers="$writers $!"
done
ln -s /hostile/hwmon.fifo $pci/i2c-5/5-0048/hwmon/hwmon0/temp1_input
ln -s /hostile/node.fifo /hostile/dev/i2c-5
run_probe root env CALIDOR_SYSROOT=/hostile CALIDOR_PORTS=hwmon:/hostile/secret.fifo "$here/calidor-probe"
sleep 1
echo "marks left: $(ls /marks | wc -l)"
kill $writers 2>/dev/null

# Neither lm75's detection nor the probe takes i2c-ddc for an LM75: an
# administrator who knows the board binds it by hand.
echo lm75 0x4a >/sys/bus/i2c/devices/i2c-0/new_device
echo "lm75 input: $(cat /sys/bus/i2c/devices/0-004a/hwmon/hwmon*/temp1_input)"
run_probe hwmon su user -s /bin/sh -c "$here/calidor-probe"
bench su user -s /bin/sh -c "$here/calidor-kernel-read-bench 1 0x95 2000"
run_probe ports su user -s /bin/sh -c "CALIDOR_PORTS=ports $here/calidor-probe"
rmmod lm75 i2c-dev i2c-piix4
INIT
}

guest_verify() {
  # section <name>: what one run of the probe printed.
  section() { sed -n "/^=== $1 start ===$/,/^=== exit status/p" <<<"$log"; }
  expect_in() { grep -qE -- "$2" <<<"$(section "$1")" || fail "$1: no line matching: $2"; }
  local base run rows

  base=0x$(sed -nE 's/^.*adapter: SMBus PIIX4 adapter at ([0-9a-f]{4})$/\1/p' <<<"$log")
  [ "$base" != 0x ] || fail "i2c-piix4 made no adapter i2c-0"
  grep -qE "^after lm75's detection: 0 client devices on i2c-0$" <<<"$log" ||
    fail "lm75's detection bound something on i2c-0 (i2c-ddc is no LM75)"
  grep -qE "^device nodes: crw------- +1 root +root " <<<"$log" || fail "/dev/i2c-0 is not root's alone"

  expect_in nonode "cannot open /dev/i2c-0, the kernel's SMBus adapter of the PIIX4: Permission denied"
  expect_in nonode "^=== exit status: 2 ===$"

  expect_in root "^Run with privileges: the environment is not read"
  expect_in root "^Root given up: now uid 65534, gid 65534, no supplementary group$"
  expect_in root "^Not binding the kernel's lm75 driver at 4Ah on i2c-0: what answers there is no LM75 as lm75's own detection tells one \(its configuration register \(01h\) reads FFh: bits 7\.\.5, unused on an LM75, are set\)\.$"
  if section root | grep -q "^Bound"; then fail "root: the probe bound lm75 to a device that is no LM75"; fi
  grep -qE "^marks left: 0$" <<<"$log" || fail "the probe as root opened a file its environment named"
  if section root | grep -qE "i2c-5|0900|77\.0C|hostile"; then fail "root: the probe followed its environment"; fi
  grep -qE "^lm75 input: 500$" <<<"$log" || fail "the lm75 driver did not bind at 0x4a"

  # The user's run reads the driver's file: the address is busy for i2c-dev
  # now, and the node is root's, so a reading at 4Ah came from lm75.
  for run in root hwmon; do
    expect_in $run "^Sensor source: the kernel's SMBus adapter i2c-0 \(piix4_smbus on 0000:00:01\.3, base $base\)$"
    rows=$(section $run | grep -E "^ +1  $base +4[89A-F]h " || true)
    [ "$(wc -l <<<"$rows")" -eq 8 ] || fail "$run: not eight table rows for device 1"
    [ "$(grep -c ' N/A$' <<<"$rows")" -eq 7 ] || fail "$run: not seven N/A rows"
    grep -qE "4Ah +0\.5C / 32\.9F +DeviceNumber=1 BusAddress=2$" <<<"$rows" || fail "$run: no reading at 4Ah"
    expect_in $run "^=== exit status: 0 ===$"
    if section $run | grep -q "^Port"; then fail "$run: the probe asked for the ports"; fi
  done
  if section hwmon | grep -q "^Bound"; then fail "hwmon: the user's run bound something"; fi
  expect_in ports "raw I/O ports are refused: the kernel driver piix4_smbus drives the SMBus host of the PIIX4 at 0000:00:01.3"
  expect_in ports "^=== exit status: 2 ===$"
  sed -n "/adapter: /,/^=== exit status: 2/p" <<<"$log"
  sed -n "/=== root start/,/=== ports start/p" <<<"$log"
  echo "PASS"
}
