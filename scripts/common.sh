# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the scripts: where the sources and the build are, and how a script
# builds just what it runs.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CALIDOR_BUILD_DIR:-$top/build}

# quietly command...: runs a build step without its progress lines. When the
# step fails, the errors it printed (the compiler's, the linker's, CMake's)
# are shown, then the end of its output, and the whole of it is kept.
quietly() {
  local log status
  log=$(mktemp "${TMPDIR:-/tmp}/calidor-build.XXXXXX")
  if "$@" >"$log"; then
    rm -f "$log"
    return 0
  else
    status=$?
  fi
  show_build_errors "$log"
  echo "build: '$*' failed (status $status); its whole output is $log" >&2
  return "$status"
}

# show_build_errors log: the lines of a build log that say why it failed,
# with the source lines the compiler quotes under them; the log's end when
# no such line is found.
show_build_errors() {
  grep -E -A 4 ': (fatal )?error:|^FAILED:|CMake Error|undefined reference|ld: |: No such file' "$1" |
    head -n 80 >&2 || tail -n 30 "$1" >&2
}

# Every build goes through ccache when it is installed (scripts/packages.txt):
# its cache is kept between runs in ccache's own folder, and paths under the
# tree are hashed relative to the build folder, which is itself left out of
# the hash (ccache would hash it into every build with debug information),
# so that another checkout of the same sources hits it too.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# configure [cmake arguments...]
configure() {
  quietly cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@"
}

# build_targets target...
build_targets() {
  configure
  quietly cmake --build "$build" --target "$@"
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
