#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes the README's pictures (docs/pictures/*.png) from the real program on a
# virtual display with a tray: the monitor window with its tray icon, the tray
# menu, the five pages of the Setting dialog and the About box.
#
# Usage: scripts/make-readme-pictures.sh
# CALIDOR_BINARY names the program; otherwise it is built first.
set -euo pipefail
. "$(dirname "$0")/common.sh"
use_program
use_settings_table
exec /usr/bin/python3 -B "$top/tests/e2e/readme_pictures.py" "$CALIDOR_BINARY" "$build/artifacts/e2e" "$top/docs/pictures"
