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
