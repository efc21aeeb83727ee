#!/usr/bin/env bash
# Refuses C++ sources of the tree that differ from the project's .clang-format (clang-format 14,
# as Debian 12 ships it, since other versions format some constructs differently).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bad=$(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
  xargs -0 -r -P "$(nproc)" -n 64 clang-format-14 --dry-run 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/  \1/p' | sort -u)
if [[ -n "$bad" ]]; then
  echo "these files differ from .clang-format (clang-format-14 -i FILE):"
  echo "$bad"
  exit 1
fi
