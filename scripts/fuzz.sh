#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer) and runs each for a bounded
# time. Not part of CI: run by hand, e.g. `scripts/fuzz.sh 300 fuzz_plist`.
#   $1  seconds per target (default 60)
#   $2… target names (default: every fuzz_* target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"; shift || true
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
status=0
for t in "${targets[@]}"; do
  corpus="fuzz-corpus/$t"; mkdir -p "$corpus"
  seeds="fuzz/seeds/$t"
  echo "== $t for ${seconds}s"
  if ! "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ); then
    echo "== $t FOUND A CRASH"; status=1
  fi
done
exit $status
