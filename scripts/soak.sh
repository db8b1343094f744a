#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A long run of Calidor under alarm on the simulated board (100 ms tick, the
# temperature crossing the limit every few seconds, window and sound actions
# armed with Hold), on a virtual display with a tray and a null sound sink.
# Prints resident memory and open descriptors at the start and the end and the
# program's stderr; exits 1 when memory or descriptors grew or Qt warned.
#
# Usage: scripts/soak.sh [seconds (1800)]
# CALIDOR_BINARY names the program to soak; otherwise it is built first.
set -euo pipefail
. "$(dirname "$0")/common.sh"
use_program
use_settings_table
exec /usr/bin/python3 -B "$top/tests/e2e/soak.py" "$CALIDOR_BINARY" "$build/artifacts/e2e" "${1:-1800}"
