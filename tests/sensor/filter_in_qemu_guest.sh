#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The port helper's system call filter built for i386, the package's other
# architecture: this machine's kernel runs no 32-bit program, Debian's kernel
# in the QEMU guest does (tests/guest). The check program prints one line a
# call; the filter must let through what the request loop calls (among them
# i386 glibc's 64-bit-time calls) and end the child on anything else.
#
#   filter_in_qemu_guest.sh <i386 syscall filter check>
#
# Exit 0 when the serial output shows every call as expected, 77 to skip.
set -euo pipefail

check=$1
boot_timeout=200

. "$(dirname "$0")/../guest/guest-boot.sh"
guest_setup

guest_root sh mount poweroff echo
cp "$check" "$root/bin/syscall-filter-check"
cat >"$root/init" <<'INIT'
#!/bin/sh
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
echo
/bin/syscall-filter-check
echo "=== filter check exit status: $? ==="
poweroff -f
INIT
chmod 755 "$root/init"

guest_boot "$boot_timeout"
expect() { grep -qE -- "$1" <<<"$log" || fail "no line matching: $1"; }

for call in WriteToStderr Malloc Sleep ClockGettime ReadlinkatOfTheDriverLink PlainMapping; do expect "^filter: $call allowed"; done
for call in Getpid ExecutableMapping OpenAFile Ptrace; do expect "^filter: $call killed"; done
expect "^=== filter check exit status: 0 ==="
echo "PASS: the i386 filter lets the loop through and kills everything else"
