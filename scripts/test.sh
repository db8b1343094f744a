#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up a fresh Debian 12 machine, builds, and runs every test; then builds
# the same suite with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# its unit, widget, helper and host tests and the end-to-end scenarios named
# below again (CALIDOR_SANITIZE_RUN=0 skips that second pass); then builds the
# Debian package in a Debian 13 chroot, installs it there and runs its
# autopkgtests there (tests/package/debian13.sh; CALIDOR_DEBIAN13_RUN=0 skips
# it). Prints how long each pass took, also when one fails.
#
# The tests write nothing into the source tree: with CALIDOR_BUILD_DIR set, a
# read-only checkout can be tested; the end-to-end tests' screenshots and logs
# are in <build>/artifacts/e2e/.
#
# Every C++ build of it goes through ccache (scripts/common.sh; the Debian
# package's build in scripts/package.sh, the Debian 13 one with a cache kept
# beside its chroot): a second run compiles little. A build pass's line says
# how many compilations the cache answered, a test pass's line gives ctest's
# summary.
set -euo pipefail
. "$(dirname "$0")/common.sh"

passes=()
started=$SECONDS
report() {
  local status=$?
  [ -z "${chroot_maker:-}" ] || kill -- "-$chroot_maker" 2>/dev/null || true
  echo "test: time of each pass:"
  for line in "${passes[@]}"; do echo "test:   $line"; done
  local all=$((SECONDS - started))
  echo "test:   total                   $((all / 60)) min $(printf %02d $((all % 60))) s"
  return "$status"
}
trap report EXIT

# ccache's counts of compilations answered from the cache and compiled.
ccache_counts() {
  command -v ccache >/dev/null || return 0
  ccache --print-stats 2>/dev/null |
    awk '$1 ~ /^(direct|preprocessed)_cache_hit$/ { hit += $2 } $1 == "cache_miss" { miss += $2 }
         END { print hit + 0, miss + 0 }'
}

# pass NAME COMMAND...: runs one pass and notes its time, also when it fails,
# with what the pass said of itself in $said (see below).
pass() {
  local name=$1 begin=$SECONDS status=0 before after hit0 miss0 hit1 miss1
  shift
  echo "test: $name"
  said=
  before=$(ccache_counts)
  "$@" || status=$?
  after=$(ccache_counts)
  if [ -n "$before" ] && [ "$before" != "$after" ]; then
    read -r hit0 miss0 <<<"$before"
    read -r hit1 miss1 <<<"$after"
    said="${said:+$said; }ccache: $((hit1 - hit0)) hits, $((miss1 - miss0)) compiled"
  fi
  local took=$((SECONDS - begin))
  passes+=("$(printf '%-23s %2d min %02d s%s%s' "$name" $((took / 60)) $((took % 60)) \
    "$([ "$status" -eq 0 ] || echo " (failed: $status)")" "${said:+ ($said)}")")
  echo "test: $name: $((took / 60)) min $((took % 60)) s${said:+ ($said)}"
  return "$status"
}

# run_ctest BUILD CTEST-ARGUMENTS...: ctest in BUILD, its summary line ("N%
# tests passed, M tests failed out of T") noted in $said.
run_ctest() {
  local dir=$1 status=0
  shift
  (cd "$dir" && ctest --output-on-failure "$@") | tee "$dir/ctest-pass.log" || status=$?
  said=$(grep -E '^[0-9]+% tests passed' "$dir/ctest-pass.log" | tail -n 1 || true)
  return "$status"
}

pass "setup" "$top/scripts/setup.sh"
# Making the Debian 13 chroot is mostly downloading: on a machine without it
# cached it is made beside the build, and its pass waits for it (the chroot
# cache's lock).
chroot_maker=
if [ "${CALIDOR_DEBIAN13_RUN:-1}" != 0 ]; then
  mkdir -p "$build"
  CALIDOR_DEBIAN13_CHROOT_ONLY=1 setsid "$top/tests/package/debian13.sh" >"$build/debian13-chroot.log" 2>&1 &
  chroot_maker=$!
fi
pass "build" "$top/scripts/build.sh"
pass "tests" run_ctest "$build" --timeout 600 -j "$(nproc)"

if [ "${CALIDOR_SANITIZE_RUN:-1}" != 0 ]; then
  sanitized=$build-sanitize
  pass "sanitizer build" env CALIDOR_BUILD_DIR="$sanitized" "$top/scripts/build.sh" -DCALIDOR_SANITIZE=ON
  # The unit, widget, helper and host tests all run here; of the end-to-end
  # scenarios only those that reach code the others do not:
  #   e2e_faults      the tray host restarting (the icon's objects made
  #                   anew), the sensor and the bus lost and back, the error
  #                   box raised while ticks go on beneath it;
  #   e2e_display     the display lost under the running program, and the
  #                   end it makes of Qt and the window objects;
  #   e2e_crash_save  the save interrupted by signals at random points;
  #   e2e_sni_menu    the StatusNotifier menu answering a real host's calls,
  #                   ids that do not exist among them, and a watcher that
  #                   comes back.
  # Left out: the tray icon and window (e2e_tray_window), the alarms
  # (e2e_alarms) and the Setting dialog (e2e_setting_dialog), whose code the
  # widget tests and the host tests of the tray, sound and power calls run
  # under the sanitizers already; the desktops (e2e_desktop_*), the same tray
  # code under other panels, which spend their minutes starting shells; the
  # soak, whose figures are about the normal build; and the hive fuzzer,
  # which is built with both sanitizers of its own accord.
  # LeakSanitizer's list of the suppressions it used would be printed on
  # each program's stderr at its exit, which the end-to-end tests hold to
  # the program's own expected lines; a leak it reports still shows.
  sanitizer_tests() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions="$top/tests/sanitizer/lsan.supp":print_suppressions=0 \
      run_ctest "$sanitized" --timeout 900 -j "$(nproc)" \
      -E "^(e2e_(tray_window|alarms|setting_dialog|desktop_.*|soak)|fuzz_hive)$"
  }
  pass "sanitizer tests" sanitizer_tests
fi

if [ "${CALIDOR_DEBIAN13_RUN:-1}" != 0 ]; then
  wait "$chroot_maker" || cat "$build/debian13-chroot.log"
  chroot_maker=
  pass "Debian 13 package" "$top/tests/package/debian13.sh"
fi
