# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts: where the sources and the build are, and how a script
# builds just what it runs.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CALIDOR_BUILD_DIR:-$top/build}

# configure [cmake arguments...]
configure() {
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# build_targets target...
build_targets() {
  configure
  cmake --build "$build" --target "$@" >/dev/null
}

# Sets CALIDOR_BINARY to the program a script runs: the one named there, or
# the one built here.
use_program() {
  if [ -z "${CALIDOR_BINARY:-}" ]; then
    build_targets calidor
    CALIDOR_BINARY=$build/calidor
  fi
}

# Sets CALIDOR_SETTINGS_TABLE to the settings table the build writes, which
# the end-to-end harness checks its own list of settings against.
use_settings_table() {
  build_targets calidor_settings_table
  export CALIDOR_SETTINGS_TABLE=$build/tests/e2e/settings-table.json
}
