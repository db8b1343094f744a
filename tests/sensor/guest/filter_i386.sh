# SPDX-License-Identifier: GPL-2.0-or-later
# A guest check (tests/guest/guest-checks.sh): the port helper's system call
# filter built for i386, the package's other architecture: this machine's
# kernel runs no 32-bit program, Debian's kernel in the guest does. The check
# program prints one line a call; the filter must let through what the
# request loop calls (among them i386 glibc's 64-bit-time calls) and end the
# child on anything else.
#
#   arguments: <i386 syscall filter check>
applets=""

guest_prepare() {
  cp "$1" "$here/syscall-filter-check"
}

guest_init() {
  cat <<'INIT'
./syscall-filter-check
echo "=== filter check exit status: $? ==="
INIT
}

guest_verify() {
  expect() { grep -qE -- "$1" <<<"$log" || fail "no line matching: $1"; }
  local call
  for call in WriteToStderr Malloc Sleep ClockGettime ReadlinkatOfTheDriverLink PlainMapping; do expect "^filter: $call allowed"; done
  for call in Getpid ExecutableMapping OpenAFile Ptrace; do expect "^filter: $call killed"; done
  expect "^=== filter check exit status: 0 ==="
  echo "PASS: the i386 filter lets the loop through and kills everything else"
}
