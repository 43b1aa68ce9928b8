#!/usr/bin/env bash
# Checks (or with --fix rewrites) every C++ file of the tree against .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
report=$(mktemp)
if ! clang-format --dry-run --Werror "${files[@]}" 2>"$report"; then
  grep -E '^[^ ].*: (error|warning):' "$report" | cut -d: -f1 | sort -u | sed 's/^/needs formatting: /'
  rm -f "$report"
  echo "Run 'make format' to rewrite them." >&2
  exit 1
fi
rm -f "$report"
