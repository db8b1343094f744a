#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# A binary carries none of the code of a kind that another binary has: the
# desktop program none of the port access (the helper's and the probe's
# alone), the static probe none of the settings store.
# Usage: binary_lacks_code.sh <what> <symbol pattern> <binary without> <binary with>
set -eu
command -v nm >/dev/null || { echo "SKIP: nm is not installed"; exit 77; }
what=$1 pattern=$2 without=$3 with=$4
# The pattern must find what it looks for, or the check below proves nothing.
nm -C "$with" | grep -qE "$pattern" || { echo "FAIL: the pattern finds no $what in $with"; exit 1; }
if nm -C "$without" | grep -E "$pattern"; then
  echo "FAIL: $without contains $what"
  exit 1
fi
echo "PASS"
