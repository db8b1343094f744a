#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up a fresh Debian 12 machine, builds, and runs every test; then builds
# the same suite with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# it again (CALIDOR_SANITIZE_RUN=0 skips that second pass); then builds the
# Debian package in a Debian 13 chroot, installs it there and runs its
# autopkgtests there (tests/package/debian13.sh; CALIDOR_DEBIAN13_RUN=0 skips
# it). Prints how long each pass took, also when one fails.
#
# The tests write nothing into the source tree: with CALIDOR_BUILD_DIR set, a
# read-only checkout can be tested; the end-to-end tests' screenshots and logs
# are in <build>/artifacts/e2e/.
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

# pass NAME COMMAND...: runs one pass and notes its time, also when it fails.
pass() {
  local name=$1 begin=$SECONDS status=0
  shift
  echo "test: $name"
  "$@" || status=$?
  local took=$((SECONDS - begin))
  passes+=("$(printf '%-23s %2d min %02d s%s' "$name" $((took / 60)) $((took % 60)) \
    "$([ "$status" -eq 0 ] || echo " (failed: $status)")")")
  echo "test: $name: $((took / 60)) min $((took % 60)) s"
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
pass "tests" bash -c 'cd "$1" && ctest --output-on-failure --timeout 600 -j "$(nproc)"' _ "$build"

if [ "${CALIDOR_SANITIZE_RUN:-1}" != 0 ]; then
  sanitized=$build-sanitize
  pass "sanitizer build" env CALIDOR_BUILD_DIR="$sanitized" "$top/scripts/build.sh" -DCALIDOR_SANITIZE=ON
  # Left out: the soak, whose figures are about the normal build, and the hive
  # fuzzer, which is built with both sanitizers of its own accord.
  pass "sanitizer tests" bash -c 'cd "$1" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      LSAN_OPTIONS=suppressions="$2/tests/sanitizer/lsan.supp" \
      ctest --output-on-failure --timeout 900 -j "$(nproc)" -E "^(e2e_soak|fuzz_hive)$"' _ "$sanitized" "$top"
fi

if [ "${CALIDOR_DEBIAN13_RUN:-1}" != 0 ]; then
  wait "$chroot_maker" || cat "$build/debian13-chroot.log"
  chroot_maker=
  pass "Debian 13 package" "$top/tests/package/debian13.sh"
fi
