#!/usr/bin/env bash
# Builds fuzz targets with clang's libFuzzer and runs them on their seed corpora.
#   scripts/fuzz.sh NAME [SECONDS]     one target (no NAME: lists the targets)
#   scripts/fuzz.sh --all SECONDS      every target, one after the other (what the tests run)
# New inputs go to build/fuzz/corpus/NAME; crashes to build/fuzz/artifacts/. Built as libFuzzer advises,
# -O1 with line tables only (-g1): a crash's stack still names file and line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
[[ -f build/fuzz/build.ninja ]] ||
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHX_FUZZ=ON -DHX_SANITIZE=address -DHX_BUILD_TESTS=OFF -DHX_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
targets() {
  cmake --build build/fuzz --target help | sed -n 's/^fuzz_\([A-Za-z0-9_]*\):.*/\1/p' | sort
}
run() { # name, seconds
  local name=$1 seconds=$2 seeds exe
  seeds=$(find . -path ./build -prune -o -type d -path "*/fuzz/corpus/$name" -print | head -1)
  [[ -n "$seeds" ]] || { echo "no seed corpus for $name"; return 1; }
  mkdir -p "build/fuzz/corpus/$name" build/fuzz/artifacts
  exe=$(find build/fuzz -type f -name "fuzz_$name" -perm -u+x | head -1)
  "$exe" -max_total_time="$seconds" -artifact_prefix=build/fuzz/artifacts/ \
    "build/fuzz/corpus/$name" "$seeds"
}
if [[ $# -lt 1 ]]; then
  targets
  exit 0
fi
if [[ $1 == --all ]]; then
  seconds=${2:?seconds per target}
  mapfile -t all < <(targets)
  cmake --build build/fuzz -j "$(nproc)" --target "${all[@]/#/fuzz_}"
  for name in "${all[@]}"; do
    echo "== fuzz $name (${seconds}s)"
    log=build/fuzz/$name.log
    run "$name" "$seconds" >"$log" 2>&1 || { cat "$log"; echo "fuzz target $name failed"; exit 1; }
    tail -1 "$log"
  done
  exit 0
fi
name=$1
seconds=${2:-60}
cmake --build build/fuzz -j "$(nproc)" --target "fuzz_$name"
run "$name" "$seconds"
