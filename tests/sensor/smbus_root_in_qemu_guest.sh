#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The SMBus's root side on Debian's kernel in QEMU's PC (tests/guest): the
# udev rule's root step, root's lock and record, the helper beside a kernel
# driver bound later, each met as the attackers of the bus did. One boot runs
# every check of smbus_root_checks.sh; each reports on its own.
#
#   smbus_root_in_qemu_guest.sh <calidor-ports> <smbus-guest-tool> <calidor-probe> [<check>...]
#
# $CALIDOR_SMBUS_RECORD names the root step. Without checks named, all run.
# Exit 0 when every check passed, 77 to skip.
set -euo pipefail

helper=$1
tool=$2
probe=$3
shift 3
boot_timeout=600

. "$(dirname "$0")/../guest/guest-boot.sh"
guest_setup

guest_root sh mount umount su cat echo grep sed head tail wc ls stat sleep kill mkfifo mkdir rm mv ln touch \
  chown chmod cp insmod rmmod readlink printf seq poweroff
guest_root_step
cp "$helper" "$root/bin/calidor-ports"
cp "$tool" "$root/bin/smbus-guest-tool"
cp "$probe" "$root/bin/calidor-probe"
cp "$(dirname "$0")/smbus_root_checks.sh" "$root/smbus_root_checks.sh"
mkdir -p "$root/etc" "$root/modules" "$root/tmp"
found=$(ls "$GUEST_MODULES/kernel/drivers/i2c/busses/i2c-piix4".ko* 2>/dev/null | head -n 1 || true)
case $found in
  *.ko) cp "$found" "$root/modules/" ;;
  *.ko.xz) xz -dc "$found" >"$root/modules/i2c-piix4.ko" ;;
  *) skip "the guest kernel has no i2c-piix4 module" ;;
esac
cat >"$root/etc/passwd" <<'PASSWD'
root:x:0:0:root:/:/bin/sh
member1:x:1001:1001::/:/bin/sh
member2:x:1002:1002::/:/bin/sh
outsider:x:1003:1003::/:/bin/sh
PASSWD
cat >"$root/etc/group" <<'GROUP'
root:x:0:
calidor-ports:x:1000:member1,member2
member1:x:1001:
member2:x:1002:
outsider:x:1003:
GROUP
checks=${*:-}
cat >"$root/init" <<INIT
#!/bin/sh
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
echo
. /smbus_root_checks.sh
smbus_root_setup
for check in ${checks:-\$smbus_root_checks}; do "check_\$check"; done
echo "=== checks done ==="
poweroff -f
INIT
chmod 755 "$root/init"

guest_boot "$boot_timeout" -device i2c-ddc,address=0x4a -smbios type=2,manufacturer=QEMU,product=pc
grep -q "^=== checks done ===$" <<<"$log" || fail "the checks did not all run"
grep -E "^(root step|reader|lock as|record [a-z]+):" <<<"$log" || true
grep "^CHECK " <<<"$log"
! grep -q "^CHECK .* FAIL" <<<"$log" || fail "a check failed"
[ "$(grep -c "^CHECK .* PASS$" <<<"$log")" -gt 0 ] || fail "no check ran"
echo "PASS"
