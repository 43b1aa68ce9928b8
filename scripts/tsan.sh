#!/usr/bin/env bash
# Builds the threaded search's tests with ThreadSanitizer in build-tsan/ and runs each of them a
# few times; fails when a test fails or the sanitizer reports anything. Not part of `make test`.
#   scripts/tsan.sh [runs] [jobs]
# Why the options are what they are: docs/fuzzing-and-sanitizers.md.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
jobs=${2:-3}
build=build-tsan
tests=(tst_plregex tst_twsearchpass tst_twsearchcontrol)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENLOFT_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
    "-DCMAKE_C_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread"
fi
nice cmake --build "$build" -j "$jobs" --target "${tests[@]}"

export TSAN_OPTIONS="halt_on_error=0 ignore_noninstrumented_modules=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
logs=$(mktemp -d)
failed=0

# The options must still see a race in code compiled here: a QString assigned on one thread
# and read on another.
cat >"$logs/canary.cpp" <<'EOF'
#include <QString>
#include <thread>
QString shared = QStringLiteral("term");
int main()
{
    std::thread writer([] { for (int i = 0; i < 1000; ++i) shared = QString::number(i); });
    qsizetype total = 0;
    for (int i = 0; i < 1000; ++i) total += shared.size();
    writer.join();
    return total < 0;
}
EOF
# shellcheck disable=SC2046
c++ -std=c++20 -O1 -g -fsanitize=thread -fPIC $(pkg-config --cflags Qt6Core) "$logs/canary.cpp" \
  -o "$logs/canary" $(pkg-config --libs Qt6Core)
if "$logs/canary" >"$logs/canary.log" 2>&1 || ! grep -q 'WARNING: ThreadSanitizer: data race' "$logs/canary.log"; then
  echo "FAILED: the sanitizer options do not see a race in this project's code (log $logs/canary.log)"
  exit 1
fi
echo "canary race seen"
for test in "${tests[@]}"; do
  for run in $(seq "$runs"); do
    log="$logs/$test.$run.log"
    if bash scripts/test-env.sh "$build/tests/$test" >"$log" 2>&1 && ! grep -q 'WARNING: ThreadSanitizer' "$log"; then
      echo "clean  $test (run $run)"
    else
      echo "FAILED $test (run $run): $(grep -c 'WARNING: ThreadSanitizer' "$log") reports, log $log"
      failed=1
    fi
  done
done
[ "$failed" = 0 ] && rm -rf "$logs"
exit "$failed"
