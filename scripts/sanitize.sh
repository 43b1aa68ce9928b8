#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and runs
# the whole suite there under scripts/test-env.sh; fails when a test fails or any process of the
# run (a test, or a program a test starts) reports anything. Not part of `make test`.
#   scripts/sanitize.sh [jobs]
# Why the options are what they are: docs/fuzzing-and-sanitizers.md.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-4}
build="build-asan"
sanitizers="-fsanitize=address,undefined"

if [ ! -f "$build/build.ninja" ]; then
  # Unoptimised, with line tables only: it compiles faster than -O2 -g, the reports still name
  # file and line, and the time of a run goes mostly to Qt, which is optimised.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENLOFT_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O0 -g1 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS=$sanitizers -fno-omit-frame-pointer" "-DCMAKE_C_FLAGS=$sanitizers -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers" "-DCMAKE_SHARED_LINKER_FLAGS=$sanitizers"
fi
nice cmake --build "$build" -j "$jobs"

# Every address or leak report of every process goes to a file of its own
# ($reports/report.<pid>), so that one from a child whose output its test swallows is seen too.
# GCC 12's undefined-behaviour checks write to stderr whatever log_path says: the test output is
# searched for them.
reports=$(mktemp -d)
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 intercept_tls_get_addr=0 log_path=$reports/report ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt print_suppressions=0 ${LSAN_OPTIONS:-}"

failed=0
bash scripts/test-env.sh ctest --test-dir "$build" --output-on-failure -j "$jobs" >"$reports/ctest.log" 2>&1 ||
  failed=1
tail -n 30 "$reports/ctest.log"
if grep -n 'runtime error:' "$reports/ctest.log"; then
  failed=1
fi
for report in "$reports"/report.*; do
  [ -e "$report" ] || continue
  echo "---- $report"
  cat "$report"
  failed=1
done
if [ "$failed" = 0 ]; then
  rm -rf "$reports"
  echo "sanitize: every test passed, no report"
else
  echo "sanitize: FAILED (test output and reports in $reports)"
fi
exit "$failed"
