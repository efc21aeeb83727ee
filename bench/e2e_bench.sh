#!/usr/bin/env bash
# Runs TARGET, a benchmark on the end-to-end test's world (tests/e2e). Builds the Release folder
# build/rel (GCC, tests and benchmarks on) unless one is given; the run needs what scripts/e2e.sh
# needs: root and a desktop.
#
#   bench/e2e_bench.sh TARGET [BUILD_FOLDER] [GTEST_ARGUMENTS...]
set -euo pipefail
target=$1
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
cmake --build "$build" -j "${HX_BUILD_JOBS:-6}" --target "$target" >/dev/null
# The launcher ends whatever the run left behind and, as root, gives it a network of its own.
exec timeout 1800 cmake/test_launcher.sh "$build/tests/e2e/$target" "$@"
