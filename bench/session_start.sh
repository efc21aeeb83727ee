#!/usr/bin/env bash
# How long a person waits for a session to start (the window connected; "Ja" until the supporter's
# viewer has the whole screen), each beside the floor of its parts, measured in one run on the
# end-to-end test's world (tests/e2e/SessionStartBench.cpp). Builds the Release folder build/rel
# (GCC, tests and benchmarks on) unless one is given, and needs what scripts/e2e.sh needs: root
# and a desktop. HX_BENCH_REPEATS sets the repeats (5). Each repeat's program and stand-in logs
# stay in <build folder>/session-start/<repeat>/.
#
#   bench/session_start.sh [BUILD_FOLDER] [GTEST_ARGUMENTS...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=build/rel
if [[ $# -gt 0 && $1 != -* ]]; then
  build=$1
  shift
fi
[[ -f $build/build.ninja ]] ||
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_BUILD_BENCH=ON -DHX_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "${HX_BUILD_JOBS:-6}" --target e2e_session_start >/dev/null
# The launcher ends whatever the run left behind and, as root, gives it a network of its own.
exec timeout 1800 cmake/test_launcher.sh "$build/tests/e2e/e2e_session_start" "$@"
