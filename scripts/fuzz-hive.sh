#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the registry-hive fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it.
#
#   scripts/fuzz-hive.sh [seconds] [build-dir]
#
# Default: 600 s in build/fuzz-hive. The inputs it finds are kept in
# <build-dir>/corpus for the next run, seeded from tests/fuzz/corpus/hive;
# a crashing input is left in <build-dir> as crash-*: add it to the seed
# corpus once it is fixed, so it stays tested.
set -euo pipefail
. "$(dirname "$0")/common.sh"
seconds=${1:-600}
build=${2:-$top/build/fuzz-hive}
clang=${CALIDOR_CLANGXX:-$(command -v clang++ || command -v clang++-14 || true)}
if [ -z "$clang" ]; then
    echo "fuzz-hive: clang++ not found" >&2
    exit 1
fi

quietly cmake -S "$top/tests/fuzz/hive" -B "$build" -G Ninja "${launcher[@]}" -DCMAKE_CXX_COMPILER="$clang" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
quietly cmake --build "$build"

mkdir -p "$build/corpus"
log="$build/last-run.log"
# The store writes its files for every input: a RAM-backed folder keeps that fast.
scratch=/dev/shm
[ -w "$scratch" ] || scratch=${TMPDIR:-/tmp}
status=0
CALIDOR_FUZZ_TMP="$scratch" "$build/fuzz_hive" "$build/corpus" "$top/tests/fuzz/corpus/hive" \
    -dict="$top/tests/fuzz/corpus/hive.dict" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/" -max_len=16384 >"$log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
added=$(sed -n 's/^stat::new_units_added: *//p' "$log")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
seeds=$(find "$top/tests/fuzz/corpus/hive" -type f | wc -l)
kept=$(find "$build/corpus" -type f | wc -l)
echo "fuzz-hive: ${runs:-?} runs in ${seconds} s (${rate:-?}/s), ${seeds} seed inputs, ${added:-?} new inputs this run, ${kept} kept in $build/corpus"
if [ "$status" -ne 0 ]; then
    grep -E 'ERROR|broken promise|SUMMARY|Test unit written' "$log" >&2 || tail -n 40 "$log" >&2
    echo "fuzz-hive: failed (exit $status); the full log is $log" >&2
fi
exit "$status"
