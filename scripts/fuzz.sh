#!/usr/bin/env bash
# Builds one fuzz target with clang's libFuzzer and runs it on its seed corpus.
#   scripts/fuzz.sh NAME [SECONDS]     (no NAME: lists the targets)
# New inputs go to build/fuzz/corpus/NAME; crashes to build/fuzz/artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh
[[ -f build/fuzz/build.ninja ]] ||
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHX_FUZZ=ON -DHX_SANITIZE=address -DHX_BUILD_TESTS=OFF -DHX_BUILD_BENCH=OFF >/dev/null
if [[ $# -lt 1 ]]; then
  cmake --build build/fuzz --target help | sed -n 's/^fuzz_\([A-Za-z0-9_]*\):.*/\1/p'
  exit 0
fi
name=$1
seconds=${2:-60}
cmake --build build/fuzz -j "$(nproc)" --target "fuzz_$name"
seeds=$(find . -path ./build -prune -o -type d -path "*/fuzz/corpus/$name" -print | head -1)
[[ -n "$seeds" ]] || { echo "no seed corpus for $name"; exit 1; }
mkdir -p "build/fuzz/corpus/$name" build/fuzz/artifacts
exe=$(find build/fuzz -type f -name "fuzz_$name" -perm -u+x | head -1)
"$exe" -max_total_time="$seconds" -artifact_prefix=build/fuzz/artifacts/ "build/fuzz/corpus/$name" "$seeds"
