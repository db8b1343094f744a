#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Kills Calidor with SIGKILL at random moments of its settings save, many
# times, and checks the hive is always exactly the old or the new file; then a
# full disk during the save (a small tmpfs, as root). Prints runs and kills.
#
# Usage: scripts/crash-save.sh [rounds (120)]
# CALIDOR_BINARY names the program; otherwise it is built first.
set -euo pipefail
. "$(dirname "$0")/common.sh"
use_program
use_settings_table
exec /usr/bin/python3 -B "$top/tests/e2e/crash_save.py" "$CALIDOR_BINARY" "$build/artifacts/e2e" "${1:-120}"
