#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. An argument is a regular expression
# that selects benchmarks by name (Google Benchmark's --benchmark_filter).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
[[ -f build/bench/build.ninja ]] ||
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_BUILD_TESTS=OFF -DHX_WERROR=OFF >/dev/null
cmake --build build/bench -j "$(nproc)"
filter=${1:-.}
status=0
while IFS= read -r bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_filter="$filter" || status=1
done < <(find build/bench -type f -name '*_bench' -perm -u+x | sort)
exit $status
