#!/usr/bin/env bash
# Runs the end-to-end test (tests/e2e, binary e2e_tests) of a build folder, build/asan unless one is
# given, building it first when it is missing or stale. It needs root: the root service, the
# stand-in's gateway on port 443 and the program as the test user nobody. Every step leaves its
# screen picture and AT-SPI dump in <build folder>/e2e/. Extra arguments go to the test binary
# (say, --gtest_filter=CustomerFlow.*). Ends with the test's status.
#
#   scripts/e2e.sh [BUILD_FOLDER] [GTEST_ARGUMENTS...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=build/asan
if [[ $# -gt 0 && $1 != -* ]]; then
  build=$1
  shift
fi
cmake --build "$build" --target e2e_tests >/dev/null
rm -rf "$build/e2e"
# Run alone, it takes the leak check's suppressions as scripts/test.sh gives them.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=\"$top/scripts/lsan.supp\"}
# The launcher ends whatever the run left behind and, as root, gives it a network of its own.
exec timeout 900 cmake/test_launcher.sh "$build/tests/e2e/e2e_tests" "$@"
