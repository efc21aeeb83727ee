#!/usr/bin/env bash
# Runs the benchmark program at PROGRAM (its path in the build folder, named after its target).
# Builds the Release folder build/rel (GCC, tests and benchmarks on) unless one is given; what the
# run needs (root, a desktop) is the benchmark's own.
#
#   bench/e2e_bench.sh PROGRAM [BUILD_FOLDER] [GTEST_ARGUMENTS...]
set -euo pipefail
program=$1
shift
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=build/rel
if [[ $# -gt 0 && $1 != -* ]]; then
  build=$1
  shift
fi
[[ -f $build/build.ninja ]] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_BUILD_BENCH=ON -DHX_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "${HX_BUILD_JOBS:-6}" --target "$(basename "$program")" >/dev/null
# The launcher ends whatever the run left behind and, as root, gives it a network of its own.
exec timeout 1800 cmake/test_launcher.sh "$build/$program" "$@"
