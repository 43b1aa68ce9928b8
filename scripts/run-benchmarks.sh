#!/usr/bin/env bash
# Runs every benchmark program in the build folder with its default (small) size.
set -euo pipefail
build="${1:-build}"
for b in "$build"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  case "$(basename "$b")" in make-journal) continue ;; esac
  echo "== $(basename "$b")"
  "$b"
done
# The launch as a user sees it: the program on Xvfb against Almanah (skipped, with a line, when
# scripts/install-deps.sh --bench has not been run).
if [ -x "$build/bench/launch_bench" ]; then
  echo "== launch_bench --xvfb 1"
  "$build/bench/launch_bench" --xvfb 1 --rounds 3
fi
