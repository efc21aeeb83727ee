#!/usr/bin/env bash
# Builds fuzz targets with clang's libFuzzer and runs them on their seed corpora.
#   scripts/fuzz.sh NAME [SECONDS]     one target (no NAME: lists the targets)
#   scripts/fuzz.sh --all SECONDS      every target, as many at once as there are cores (what the tests run)
# New inputs go to FOLDER/corpus/NAME; crashes to FOLDER/artifacts/. FOLDER is build/fuzz, built as
# libFuzzer advises (-O1, line tables only: a crash's stack still names file and line), or the folder
# in HX_FUZZ_DIR, configured already with -DHX_FUZZ=ON (scripts/test.sh: its clang ASan folder).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
dir=${HX_FUZZ_DIR:-build/fuzz}
if [[ ! -f $dir/build.ninja ]]; then
  [[ $dir == build/fuzz ]] || { echo "$dir is not a configured build folder"; exit 1; }
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHX_FUZZ=ON -DHX_SANITIZE=address -DHX_BUILD_TESTS=OFF -DHX_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
fi
# Another folder's replay binaries are no fuzzers: refuse it rather than run them as such.
grep -qs '^HX_FUZZ:BOOL=ON' "$dir/CMakeCache.txt" || { echo "$dir has no fuzz targets: configure it with -DHX_FUZZ=ON"; exit 1; }
targets() {
  cmake --build "$dir" --target help | sed -n 's/^fuzz_\([A-Za-z0-9_]*\):.*/\1/p' | sort
}
run() { # name, seconds
  local name=$1 seconds=$2 seeds exe
  seeds=$(find . -path ./build -prune -o -type d -path "*/fuzz/corpus/$name" -print | head -1)
  [[ -n "$seeds" ]] || { echo "no seed corpus for $name"; return 1; }
  mkdir -p "$dir/corpus/$name" "$dir/artifacts"
  exe=$(find "$dir" -type f -name "fuzz_$name" -perm -u+x | head -1)
  "$exe" -max_total_time="$seconds" -artifact_prefix="$dir/artifacts/" "$dir/corpus/$name" "$seeds"
}
if [[ $# -lt 1 ]]; then
  targets
  exit 0
fi
if [[ $1 == --all ]]; then
  seconds=${2:?seconds per target}
  mapfile -t all < <(targets)
  cmake --build "$dir" -j "$(nproc)" --target "${all[@]/#/fuzz_}"
  # A fuzzer keeps one core busy for its seconds: one at a time per core.
  for name in "${all[@]}"; do
    while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
    { run "$name" "$seconds" >"$dir/$name.log" 2>&1 && status=ok || status=failed
      echo "$status" >"$dir/$name.status"; } &
  done
  wait
  failed=0
  for name in "${all[@]}"; do
    echo "== fuzz $name (${seconds}s)"
    if [[ $(cat "$dir/$name.status") == ok ]]; then
      tail -1 "$dir/$name.log"
    else
      cat "$dir/$name.log"
      echo "fuzz target $name failed"
      failed=1
    fi
  done
  exit "$failed"
fi
name=$1
seconds=${2:-60}
cmake --build "$dir" -j "$(nproc)" --target "fuzz_$name"
run "$name" "$seconds"
