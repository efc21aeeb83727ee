#!/usr/bin/env bash
# Builds the program in Release and starts it; arguments are handed to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
[[ -f build/release/build.ninja ]] ||
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_BUILD_TESTS=OFF -DHX_BUILD_BENCH=OFF >/dev/null
# Only the program: scripts/test.sh builds the tests and benchmarks in this folder too.
cmake --build build/release -j "$(nproc)" --target tvx_client
exec build/release/applications/client/tvx_client "$@"
