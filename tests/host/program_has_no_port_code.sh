#!/bin/sh
# The desktop program carries no code that takes port access or touches the
# ports: that lives in calidor-ports (and the probe) alone.
# Usage: program_has_no_port_code.sh <calidor> <calidor-ports>
set -eu
command -v nm >/dev/null || { echo "SKIP: nm is not installed"; exit 77; }
pattern='AcquirePortGrant|DirectPortSpace::|DropEveryPrivilege|EnableDirectPortSpace|[ @]iopl|[ @]ioperm'
# The pattern must find what it looks for, or the check below proves nothing.
nm -C "$2" | grep -qE "$pattern" || { echo "FAIL: the pattern finds nothing in the helper"; exit 1; }
if nm -C "$1" | grep -E "$pattern"; then
  echo "FAIL: $1 contains port-access code"
  exit 1
fi
echo "PASS"
