#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs many checks in one boot of the QEMU guest (guest-boot.sh): booting
# Debian's kernel under TCG is what costs, the checks themselves take
# seconds. Each check is a script of its own; the boot runs their parts one
# after the other and then writes each check's result into the results
# folder, where the check's own test reads it (guest-result.sh).
#
#   guest-checks.sh <results folder> [<qemu argument>...] -- <name> <check script> [<argument>...] [-- <name> ...]
#
# A check script is sourced by bash (set -euo pipefail) in a subshell of its
# own, with the check's arguments as $1...; it defines
#
#   applets          the busybox applets its part uses (a shell variable)
#   guest_prepare    puts what it needs into $here, its folder in the
#                    guest's root (the same path in the guest: /checks/<name>);
#                    `skip <why>` here leaves the check out of the boot
#   guest_init       prints its part of the guest's init: sh, run as root in
#                    $here with /dev, /proc and /sys mounted; its output is
#                    its part of the serial output
#   guest_verify     checks $log, its part of the serial output, with
#                    `fail <why>`, or `skip <why>`
#
# The results folder holds <name>.out and <name>.status (0, 1, or 77 for a
# skip) for every check. The script ends 0 when the guest booted and powered
# off, 77 when there is no QEMU or guest kernel (every check skips), 1 when
# the boot failed (every check not verified fails with the reason).
set -euo pipefail

results=$1
shift
qemu_args=()
while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
  qemu_args+=("$1")
  shift
done
names=() scripts=() arguments=()
while [ "$#" -gt 0 ]; do
  shift # --
  names+=("$1") scripts+=("$2")
  shift 2
  args=()
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do
    args+=("$(printf %q "$1")")
    shift
  done
  arguments+=("${args[*]:-}")
done

mkdir -p "$results"
for name in "${names[@]}"; do rm -f "$results/$name.out" "$results/$name.status"; done

# record <name> <status> <message>: the result of a check not verified.
record() {
  [ -e "$results/$1.status" ] && return
  echo "$3" >"$results/$1.out"
  echo "$2" >"$results/$1.status"
}
boot_ended() {
  local status=$? name
  for name in "${names[@]}"; do
    if [ "$status" -eq 77 ]; then
      record "$name" 77 "SKIP: the guest could not boot here (see the boot's test)"
    else
      record "$name" 1 "FAIL: the guest boot ended with status $status before this check was verified (see the boot's test)"
    fi
  done
  if [ -n "${work:-}" ]; then guest_cleanup; fi
}
trap boot_ended EXIT

. "$(dirname "$0")/guest-boot.sh"
guest_setup
trap boot_ended EXIT

guest_root sh mount poweroff echo cat
mkdir -p "$root/checks"
: >"$root/checks/order"
for i in "${!names[@]}"; do
  name=${names[i]}
  here=$root/checks/$name
  mkdir -p "$here"
  status=0
  out=$(
    eval "set -- ${arguments[i]}"
    . "${scripts[i]}"
    guest_prepare "$@"
    guest_init >"$here/init"
    for applet in $applets; do ln -sf busybox "$root/bin/$applet"; done
  ) || status=$?
  if [ "$status" -ne 0 ]; then
    rm -rf "$here"
    record "$name" "$status" "$out"
    continue
  fi
  echo "$name" >>"$root/checks/order"
done

cat >"$root/init" <<'INIT'
#!/bin/sh
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
echo
for name in $(cat /checks/order); do
  echo "=== guest check $name begins ==="
  (here=/checks/$name && cd "$here" && . ./init)
  echo "=== guest check $name ended: $? ==="
done
poweroff -f
INIT
chmod 755 "$root/init"

echo "guest: booting once for $(wc -l <"$root/checks/order") checks: $(tr '\n' ' ' <"$root/checks/order")"
begin=$SECONDS
guest_boot 900 "${qemu_args[@]}"
echo "guest: booted, ran the checks and powered off in $((SECONDS - begin)) s"

for i in "${!names[@]}"; do
  name=${names[i]}
  [ -e "$results/$name.status" ] && continue
  status=0
  out=$(
    log=$(sed -n "/^=== guest check $name begins ===$/,/^=== guest check $name ended: [0-9]* ===$/p" <<<"$log")
    fail() {
      echo "FAIL: $*"
      echo "--- its part of the serial output ---"
      printf '%s\n' "${log:-(none: the boot's whole serial output is in the boot's test)}"
      exit 1
    }
    eval "set -- ${arguments[i]}"
    . "${scripts[i]}"
    [ -n "$log" ] || fail "its part never ran"
    grep -q "^=== guest check $name ended: [0-9]* ===$" <<<"$log" || fail "its part did not end"
    guest_verify "$@"
  ) 2>&1 || status=$?
  echo "$out" >"$results/$name.out"
  echo "$status" >"$results/$name.status"
  echo "guest: $name: $([ "$status" -eq 0 ] && echo passed || { [ "$status" -eq 77 ] && echo skipped || echo FAILED; })"
done
