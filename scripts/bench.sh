#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each prints our code beside its plain reference.
#   bash scripts/bench.sh [--record] [FILTER [BENCHMARK OPTIONS...]]
# FILTER is a regular expression that selects benchmarks by name (Google Benchmark's
# --benchmark_filter); further options go to every benchmark binary unchanged (for a short run on a
# shared machine: --benchmark_min_time=0.05). With --record, each binary's run is also kept in
# libs/<library>/bench/results/<binary>.md: the command, the machine's CPU and core count, the
# commit and the output, under a heading for the paragraph of what was compared and concluded,
# which is written by hand after the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

record=0
if [[ ${1:-} == --record ]]; then
  record=1
  shift
fi
filter=${1:-.}
shift $(($# > 0 ? 1 : 0))
options=("$@")

bash scripts/install-deps.sh
[[ -f build/bench/build.ninja ]] ||
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_BUILD_TESTS=OFF -DHX_WERROR=OFF >/dev/null
cmake --build build/bench -j "$(nproc)"

cpu=$(grep -m1 '^model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
cores=$(nproc)
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
[[ -z $(git status --porcelain --untracked-files=no 2>/dev/null) ]] || commit="$commit with local changes"

status=0
while IFS= read -r bench; do
  name=$(basename "$bench")
  echo "== $name"
  command=("$bench" --benchmark_filter="$filter" "${options[@]}")
  output=$("${command[@]}" 2>&1) || status=1
  printf '%s\n' "$output"
  ((record)) || continue
  library=$(basename "$(dirname "$bench")")
  results="libs/$library/bench/results"
  mkdir -p "$results"
  {
    echo "# $name"
    echo
    echo "- command: \`${command[*]}\` (from \`bash scripts/bench.sh --record $filter ${options[*]}\`)"
    echo "- CPU: $cpu, $cores cores seen by the process"
    echo "- commit: $commit; run $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo
    echo '```'
    printf '%s\n' "$output"
    echo '```'
    echo
    echo "## What was compared and concluded"
    echo
    echo "(Written by hand after the run.)"
  } >"$results/$name.md"
  echo "recorded in $results/$name.md"
done < <(find build/bench -type f -name '*_bench' -perm -u+x | sort)
exit $status
