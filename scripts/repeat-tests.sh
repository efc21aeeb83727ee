#!/usr/bin/env bash
# Runs one sanitizer phase's tests N times, as scripts/test.sh runs them, optionally beside a load of
# its own, and reports which tests failed how often and which were slowest. Exits non-zero when any
# run failed. It finds the tests that fail only now and then, or only on a busy machine.
#
#   bash scripts/repeat-tests.sh PHASE N [LOAD]
#
# PHASE: asan (every test of build/asan) or tsan (the threading tests of build/tsan). The folder is
#   brought up to date first; scripts/test.sh makes it.
# LOAD:  none (the default); cpu: stress-ng, one CPU worker per core; cpu:K: K workers;
#   build: the Release build of this tree from scratch, over and over, in a temporary folder.
# JOBS (environment): CTest's parallel tests, nproc by default; TIMEOUT: each CTest test's limit in
#   seconds, 300 by default, as in CI. KEEP: the folder that keeps every run's log (a temporary one,
#   removed at the end, by default).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

usage() {
  echo "usage: $0 asan|tsan RUNS [none|cpu|cpu:K|build]" >&2
  exit 2
}
[[ $# -ge 2 && $# -le 3 ]] || usage
phase=$1 runs=$2 load=${3:-none}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || usage
case "$phase" in
  asan) dir=build/asan target=all labels=() ;;
  tsan) dir=build/tsan target=tsan_tests labels=(-L tsan) ;;
  *) usage ;;
esac
[[ -f "$dir/CMakeCache.txt" ]] || { echo "$dir is not configured: run scripts/test.sh first" >&2; exit 2; }

jobs=${JOBS:-$(nproc)}
timeout=${TIMEOUT:-300}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=\"$top/scripts/tsan.supp\"}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=\"$top/scripts/lsan.supp\"}

cmake --build "$dir" -j "$jobs" --target "$target" >/dev/null

logs=${KEEP:-$(mktemp -d)}
mkdir -p "$logs"
load_pid=
stop_load() {
  if [[ -n "$load_pid" ]]; then
    kill -TERM -- "-$load_pid" 2>/dev/null || true
    wait "$load_pid" 2>/dev/null || true
    load_pid=
  fi
  [[ -n "${KEEP:-}" ]] || rm -rf "$logs"
}
trap stop_load EXIT

case "$load" in
  none) ;;
  cpu | cpu:*)
    workers=${load#cpu}
    workers=${workers#:}
    command -v stress-ng >/dev/null || { echo "stress-ng is missing: bash scripts/install-deps.sh" >&2; exit 2; }
    set -m
    stress-ng --cpu "${workers:-$(nproc)}" --quiet >/dev/null 2>&1 &
    load_pid=$!
    set +m
    ;;
  build)
    set -m
    (
      scratch=$logs/load-build
      while true; do
        rm -rf "$scratch"
        CCACHE_DISABLE=1 cmake -S "$top" -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DHX_BUILD_TESTS=OFF -DHX_BUILD_BENCH=OFF >/dev/null 2>&1 || exit 1
        CCACHE_DISABLE=1 cmake --build "$scratch" -j "$(nproc)" >/dev/null 2>&1 || exit 1
      done
    ) &
    load_pid=$!
    set +m
    ;;
  *) usage ;;
esac

failed_runs=0
for ((run = 1; run <= runs; run++)); do
  log=$logs/run$run.log
  start=$SECONDS
  status=0
  # -V keeps every test's lines, each behind its CTest number: the gtest case times come from them.
  ctest --test-dir "$dir" -V -j "$jobs" --timeout "$timeout" "${labels[@]}" --no-tests=ignore >"$log" 2>&1 ||
    status=$?
  echo "run $run of $runs: $((SECONDS - start)) s, load average $(cut -d' ' -f1-3 /proc/loadavg)," \
    "$([[ $status -eq 0 ]] && echo passed || echo "FAILED (ctest $status)")"
  if [[ $status -ne 0 ]]; then
    failed_runs=$((failed_runs + 1))
    grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*(Failed|Timeout|Exception|Not Run)' "$log" | sed 's/^/  /' || true
  fi
done

echo
echo "== failures over $runs runs of $phase (load: $load, -j $jobs)"
# A gtest case that failed, or the CTest test (a shard) that failed without one: a crash, a sanitizer
# report or a time-out.
cat "$logs"/run*.log |
  sed -nE 's/^[0-9]+: \[  FAILED  \] ([A-Za-z0-9_/.]+)(, where .*)? \([0-9]+ ms\)$/\1/p;
           s/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*(Timeout|Exception|Not Run|SEGFAULT|Subprocess aborted).*/\1 (\2)/p' |
  sort | uniq -c | sort -rn || true
cat "$logs"/run*.log | grep -hE '^[0-9]+: (WARNING: ThreadSanitizer|==[0-9]+==ERROR|SUMMARY: [A-Za-z]+Sanitizer)' |
  sed -E 's/^[0-9]+: //; s/==[0-9]+==/==/; s/\(pid=[0-9]+\)//' | sort | uniq -c | sort -rn || true

echo
echo "== slowest test cases (longest of any run)"
cat "$logs"/run*.log |
  sed -nE 's/^[0-9]+: \[ +(OK|FAILED) +\] ([A-Za-z0-9_/.]+)(, where .*)? \(([0-9]+) ms\)$/\4 \2/p' |
  awk '$1 > max[$2] { max[$2] = $1 } END { for (n in max) print max[n], n }' | sort -rn | awk 'NR <= 15' |
  awk '{ printf "  %8.1f s  %s\n", $1 / 1000, $2 }'
echo "== slowest CTest tests (longest of any run)"
cat "$logs"/run*.log |
  sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) [ .]*[A-Za-z* ]+ +([0-9.]+) sec$/\2 \1/p' |
  awk '$1 + 0 > max[$2] + 0 { max[$2] = $1 } END { for (n in max) print max[n], n }' | sort -rn | awk 'NR <= 10' |
  awk '{ printf "  %8.1f s  %s\n", $1, $2 }'

echo
echo "== $failed_runs of $runs runs failed"
[[ $failed_runs -eq 0 ]]
