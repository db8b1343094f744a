#!/usr/bin/env bash
# Takes the README's pictures (docs/pictures/*.png) from the real program on a
# virtual display with a tray: the monitor window with its tray icon, the tray
# menu, the five pages of the Setting dialog and the About box.
#
# Usage: scripts/make-readme-pictures.sh
# CALIDOR_BINARY names the program; otherwise it is built first.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${CALIDOR_BINARY:-}" ]; then
  build=${CALIDOR_BUILD_DIR:-$top/build}
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target calidor >/dev/null
  CALIDOR_BINARY=$build/calidor
fi
exec /usr/bin/python3 -B "$top/tests/e2e/readme_pictures.py" "$CALIDOR_BINARY" "$top" "$top/docs/pictures"
