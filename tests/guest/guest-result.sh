#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The result of one check of a grouped guest boot (guest-checks.sh): prints
# what the check said and ends with its status (77: skipped).
#
#   guest-result.sh <results folder> <name>
set -euo pipefail
results=$1
name=$2
if [ ! -e "$results/$name.status" ]; then
  echo "FAIL: no result for $name in $results: its guest boot did not run (run its test too)"
  exit 1
fi
cat "$results/$name.out"
exit "$(cat "$results/$name.status")"
