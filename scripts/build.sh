#!/usr/bin/env bash
# Configures and builds into build/ (or $CALIDOR_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
. "$(dirname "$0")/common.sh"
configure "$@"
cmake --build "$build" --parallel "$(nproc)"
