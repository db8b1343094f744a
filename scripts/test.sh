#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
cd "${CALIDOR_BUILD_DIR:-$top/build}"
ctest --output-on-failure --timeout 600 -j "$(nproc)"
