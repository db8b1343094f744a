#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds, and runs every test; then builds
# the same suite with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# it again (CALIDOR_SANITIZE_RUN=0 skips that second pass).
set -euo pipefail
. "$(dirname "$0")/common.sh"
"$top/scripts/setup.sh"

"$top/scripts/build.sh"
(cd "$build" && ctest --output-on-failure --timeout 600 -j "$(nproc)")

if [ "${CALIDOR_SANITIZE_RUN:-1}" != 0 ]; then
  echo "test: the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer"
  sanitized=$build-sanitize
  CALIDOR_BUILD_DIR=$sanitized "$top/scripts/build.sh" -DCALIDOR_SANITIZE=ON
  # Left out: the soak, whose figures are about the normal build, and the hive
  # fuzzer, which is built with both sanitizers of its own accord.
  (cd "$sanitized" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --output-on-failure --timeout 900 -j "$(nproc)" -E '^(e2e_soak|fuzz_hive)$')
fi
