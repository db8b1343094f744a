#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Prints Calidor's performance figures: start to tray icon, resident memory and
# CPU time per minute (window hidden, window shown, and a bare Qt label for
# comparison), the CPU cost of one sampling tick and of one request's round
# trip through the port helper. It measures; it does not
# judge. Needs the test packages (scripts/setup.sh); takes about two minutes.
#
# Usage: scripts/bench.sh [warm-up seconds (30)] [measuring seconds (60)]
set -euo pipefail
. "$(dirname "$0")/common.sh"
build_targets calidor calidor-ports-test calidor_bare_label calidor_tick_bench
exec /usr/bin/python3 -B "$top/tests/e2e/bench.py" "$build/calidor" "$build/artifacts/e2e" \
  "$build/tests/e2e/calidor-bare-label" "$build/tests/e2e/calidor-tick-bench" "$@"
