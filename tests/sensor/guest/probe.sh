# SPDX-License-Identifier: GPL-2.0-or-later
# A guest check (tests/guest/guest-checks.sh): the static calidor-probe run
# as root on the guest's PC, where the direct port space (iopl, then root
# given up for nobody and every capability dropped) drives QEMU's PIIX4 with
# real in/out instructions.
#
#   arguments: <calidor-probe> sensor|nosensor
#              <calidor-probe> helper <calidor-ports>
#
# "sensor" needs QEMU's i2c-ddc at SMBus address 4Ah in the boot (it answers
# a read-word with 0x00, 0xFF: 0.5 degrees); "nosensor" needs no device at
# 48h-4Fh. "helper" (with the sensor) then talks to the port helper over its
# protocol, as root: it must drop every capability, read the sensor at the
# base its own probe returned and refuse any other base.
applets="sleep grep sed mkfifo"

guest_prepare() {
  cp "$1" "$here/calidor-probe"
  if [ "$2" = helper ]; then cp "$3" "$here/calidor-ports"; fi
  guest_root_step
}

guest_init() {
  cat <<'INIT'
# The udev rule's root step, as udev would run it when the PIIX4 appears.
/bin/calidor-smbus-record
echo "=== calidor-probe start ==="
./calidor-probe
echo "=== calidor-probe exit status: $? ==="
if [ -x ./calidor-ports ]; then
  echo "=== calidor-ports start ==="
  mkfifo requests
  ./calidor-ports <requests >answers &
  helper=$!
  exec 3>requests
  answered() { i=0; while [ "$(grep -c . answers)" -lt "$1" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done; }
  answered 1
  grep -E '^Cap(Eff|Prm|Amb|Bnd)|^NoNewPrivs' /proc/$helper/status | sed 's/^/helper status: /'
  printf 'base 1\n' >&3
  answered 2
  base=$(sed -n '2s/^ok //p' answers)
  printf 'read 0000 95\n' >&3
  printf 'read %s 95\n' "$base" >&3
  answered 4
  exec 3>&-
  wait $helper
  echo "=== calidor-ports exit status: $? ==="
  sed 's/^/helper said: /' answers
fi
INIT
}

guest_verify() {
  local variant=$2
  expect() { grep -qE -- "$1" <<<"$log" || fail "no line matching: $1"; }
  expect "^Port space: the real I/O ports$"
  expect "^Port access: granted"
  expect "^Capabilities after the grant: CapEff 0000000000000000 \(empty\)$"
  expect "^Root given up: now uid 65534, gid 65534, no supplementary group$"
  expect "^Configuration space: read by root through the kernel \(sysfs\), not through the ports$"
  expect "^calidor-smbus-record: PIIX4 at device 1: SMBus host at 0x"
  local base rows hex field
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
}
