# SPDX-License-Identifier: GPL-2.0-or-later
# A guest check (tests/guest/guest-checks.sh): the port helper calidor-ports
# on real ports, started as root over a FIFO, talked to as a hostile local
# user would.
#
#   arguments: <calidor-ports> <calidor-ptrace-attach>
#
# After the helper's greeting: /proc/PID/status (no capability,
# no_new_privs, seccomp filter, user nobody), /proc/PID/status and mem owned
# by root (not dumpable), a ptrace attach by another process of the helper's
# user refused while one to a plain process of that user works (Yama's scope
# 0); then every address byte 00h..FFh at the base the helper's probe
# returned. The boot needs QEMU's i2c-ddc at 4Ah and at 50h (where an SPD
# EEPROM sits) and nothing else at 48h-4Fh: only the eight LM75 reads are
# answered.
applets="sleep cat grep sed mkfifo stat printf seq wc"

guest_prepare() {
  cp "$1" "$here/calidor-ports"
  cp "$2" "$here/calidor-ptrace-attach"
  guest_root_step
}

guest_init() {
  cat <<'INIT'
[ -w /proc/sys/kernel/yama/ptrace_scope ] && echo 0 >/proc/sys/kernel/yama/ptrace_scope
echo "ptrace scope: $(cat /proc/sys/kernel/yama/ptrace_scope 2>/dev/null || echo none)"
# The udev rule's root step, as udev would run it when the PIIX4 appears.
/bin/calidor-smbus-record
echo "=== calidor-ports start ==="
mkfifo requests
./calidor-ports <requests >answers 2>helper-stderr &
helper=$!
exec 3>requests
answered() { i=0; while [ "$(grep -c . answers)" -lt "$1" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i + 1)); done; }
answered 1
grep -E '^(Uid|Gid|CapEff|CapPrm|CapInh|CapAmb|CapBnd|NoNewPrivs|Seccomp):' /proc/$helper/status | sed 's/^/helper status: /'
# The entries of a process that is not dumpable belong to root (the folder
# itself keeps the process's user, whatever it is).
echo "helper proc owner: $(stat -c %u /proc/$helper/status) $(stat -c %u /proc/$helper/mem)"
./calidor-ptrace-attach 65534 pause &
plain=$!
# Attached to once it is the user's and dumpable: its entries are the user's then.
i=0; while [ "$(stat -c %u /proc/$plain/status)" != 65534 ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
./calidor-ptrace-attach 65534 $plain $helper | sed "s/ptrace $plain:/ptrace plain:/;s/ptrace $helper:/ptrace helper:/"
kill $plain
printf 'base 1\n' >&3
answered 2
base=$(sed -n '2s/^ok //p' answers)
for byte in $(seq 0 255); do printf 'read %s %02x\n' "$base" "$byte" >&3; done
answered 258
exec 3>&-
wait $helper
echo "=== calidor-ports exit status: $? ==="
sed 's/^/helper said: /' answers
sed 's/^/helper stderr: /' helper-stderr
INIT
}

guest_verify() {
  expect() { grep -qE -- "$1" <<<"$log" || fail "no line matching: $1"; }
  local field answers base byte answer want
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
  if grep -q "^helper stderr: " <<<"$log"; then fail "the helper said something on stderr"; fi
  sed -n "/ptrace scope/,/=== calidor-ports exit status/p" <<<"$log" | grep -v "^helper said: refused"
  echo "PASS"
}
