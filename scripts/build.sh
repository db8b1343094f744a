#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Configures and builds into build/ (or $CALIDOR_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
. "$(dirname "$0")/common.sh"
configure "$@"
cmake --build "$build" --parallel "$(nproc)"
