#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every ELF file under a folder (an unpacked package) is hardened: PIE, full
# RELRO (read-only relocations and immediate binding), stack protector and
# fortified libc calls.
#
#   hardening.sh <folder>
#
# hardening-check judges the dynamic ones. A static PIE it takes for a shared
# library and, stripped, it finds neither the stack protector nor the
# fortified calls in it: for those the ELF headers show PIE and full RELRO,
# and the stack protector and fortify come from the same build flags as the
# dynamic program's (checked there). Control-flow protection is not asked:
# the objects are built with -fcf-protection, but the linker marks a file
# IBT/SHSTK only when every input is, and Debian 12's start files and
# libraries are not; stack clash protection hardening-check reports as
# "unknown" where no function has a frame large enough to need probes.
set -uo pipefail
failed=0
elfs=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  elfs=$((elfs + 1))
  name=${file#"$1"}
  if readelf -lW "$file" | grep -q INTERP; then
    if report=$(hardening-check --quiet --nocfprotection "$file" 2>&1); then
      echo "$name: PIE, stack protector, fortify, RELRO, BIND_NOW (hardening-check)"
    else
      echo "$report"
      failed=1
    fi
  else
    header=$(readelf -hW "$file")
    dynamic=$(readelf -dW "$file")
    segments=$(readelf -lW "$file")
    grep -q 'Type: *DYN' <<<"$header" && grep -q 'Flags: .*PIE' <<<"$dynamic" ||
      { echo "$name: static but not a static PIE" >&2; failed=1; continue; }
    grep -q GNU_RELRO <<<"$segments" && grep -qE 'BIND_NOW|Flags: .*NOW' <<<"$dynamic" ||
      { echo "$name: static PIE without full RELRO" >&2; failed=1; continue; }
    echo "$name: static PIE, RELRO, BIND_NOW (readelf)"
  fi
done < <(find "$1" -type f -print0)
[ "$elfs" -gt 0 ] || { echo "no ELF file under $1" >&2; exit 1; }
exit $failed
