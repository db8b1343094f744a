#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The port helper calidor-ports on real ports: Debian's kernel booted in
# QEMU's PC (tests/guest), an initramfs whose init starts the helper as root
# over a FIFO, as a hostile local user would talk to it.
#
#   helper_in_qemu_guest.sh <calidor-ports> <calidor-ptrace-attach>
#
# It checks, after the helper's greeting: /proc/PID/status (no capability,
# no_new_privs, seccomp filter, user nobody), /proc/PID/status and mem owned
# by root (not dumpable), a ptrace attach by another process of the helper's user refused
# while one to a plain process of that user works (Yama's scope 0); then every
# address byte 00h..FFh at the base the helper's probe returned, with QEMU's
# i2c-ddc at 4Ah and at 50h (where an SPD EEPROM sits): only the eight LM75
# reads are answered. Exit 0 when the serial output shows all that, 77 to skip.
set -euo pipefail

helper=$1
attach=$2
boot_timeout=200

. "$(dirname "$0")/../guest/guest-boot.sh"
guest_setup

guest_root sh mount poweroff echo sleep cat grep sed mkfifo stat printf seq wc
cp "$helper" "$root/bin/calidor-ports"
cp "$attach" "$root/bin/calidor-ptrace-attach"
guest_root_step
cat >"$root/init" <<'INIT'
#!/bin/sh
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
[ -w /proc/sys/kernel/yama/ptrace_scope ] && echo 0 >/proc/sys/kernel/yama/ptrace_scope
echo
echo "ptrace scope: $(cat /proc/sys/kernel/yama/ptrace_scope 2>/dev/null || echo none)"
/bin/calidor-smbus-record
echo "=== calidor-ports start ==="
mkfifo /requests
/bin/calidor-ports </requests >/answers 2>/helper-stderr &
helper=$!
exec 3>/requests
answered() { i=0; while [ "$(grep -c . /answers)" -lt "$1" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done; }
answered 1
grep -E '^(Uid|Gid|CapEff|CapPrm|CapInh|CapAmb|CapBnd|NoNewPrivs|Seccomp):' /proc/$helper/status | sed 's/^/helper status: /'
# The entries of a process that is not dumpable belong to root (the folder
# itself keeps the process's user, whatever it is).
echo "helper proc owner: $(stat -c %u /proc/$helper/status) $(stat -c %u /proc/$helper/mem)"
/bin/calidor-ptrace-attach 65534 pause &
plain=$!
sleep 0.5
/bin/calidor-ptrace-attach 65534 $plain $helper | sed "s/ptrace $plain:/ptrace plain:/;s/ptrace $helper:/ptrace helper:/"
kill $plain
printf 'base 1\n' >&3
answered 2
base=$(sed -n '2s/^ok //p' /answers)
for byte in $(seq 0 255); do printf 'read %s %02x\n' "$base" "$byte" >&3; done
answered 258
exec 3>&-
wait $helper
echo "=== calidor-ports exit status: $? ==="
sed 's/^/helper said: /' /answers
sed 's/^/helper stderr: /' /helper-stderr
poweroff -f
INIT
chmod 755 "$root/init"

guest_boot "$boot_timeout" -device i2c-ddc,address=0x4a -device i2c-ddc,address=0x50
expect() { grep -qE -- "$1" <<<"$log" || fail "no line matching: $1"; }

expect "^ptrace scope: 0$"
for field in CapEff CapPrm CapInh CapAmb CapBnd; do
  expect "^helper status: $field:[[:space:]]+0000000000000000$"
done
expect "^helper status: NoNewPrivs:[[:space:]]+1$"
expect "^helper status: Seccomp:[[:space:]]+2$"
expect "^helper status: Uid:[[:space:]]+65534[[:space:]]+65534[[:space:]]+65534[[:space:]]+65534$"
expect "^helper status: Gid:[[:space:]]+65534[[:space:]]+65534[[:space:]]+65534[[:space:]]+65534$"
expect "^helper proc owner: 0 0$"
expect "^ptrace plain: attached$"
expect "^ptrace helper: refused \(Operation not permitted\)$"
expect "^helper said: ready the real I/O ports$"
answers=$(sed -n 's/^helper said: //p' <<<"$log")
base=$(sed -n '2s/^ok //p' <<<"$answers")
[ -n "$base" ] && [ "$base" != fffe ] || fail "the helper's probe found no SMBus host at device 1"
echo "SMBus base found by the helper in the guest: $base"
# Answers 3..258: one per address byte, in order.
byte=0
while read -r answer; do
  case $byte in
    149) want="ok 00ff" ;;                                   # 95h: the i2c-ddc at 4Ah
    145 | 147 | 151 | 153 | 155 | 157 | 159) want="ok 7f00" ;; # the other LM75 addresses: nobody
    *) want="refused not an LM75 read address" ;;
  esac
  [ "$answer" = "$want" ] || fail "address byte $(printf %02x $byte): \"$answer\", not \"$want\""
  byte=$((byte + 1))
done < <(sed -n '3,258p' <<<"$answers")
[ "$byte" -eq 256 ] || fail "$byte answers to the 256 address bytes"
expect "^=== calidor-ports exit status: 0 ===$"
grep -q "^helper stderr: " <<<"$log" && fail "the helper said something on stderr"
sed -n "/ptrace scope/,/=== calidor-ports exit status/p" <<<"$log" | grep -v "^helper said: refused"
echo "PASS"
