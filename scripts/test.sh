#!/usr/bin/env bash
# Builds everything and every fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# and runs all tests; then builds the threading tests with ThreadSanitizer (GCC) and runs them; then
# builds what scripts/run.sh builds (Release, GCC, warnings as errors), with the benchmarks and the
# tests (built, not run); then builds the Debian package and tries it on a fresh Debian 12 root
# (scripts/package-test.sh); then runs each fuzz target for a few seconds. Exits non-zero on any
# failure.
# Incremental: reruns reuse build/asan, build/tsan and build/release.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/install-deps.sh

# Each phase prints its wall and CPU time and the load average: CPU seconds hold on a loaded machine.
phase() { # name, command...; returns the command's status
  local name=$1 status=0
  shift
  /usr/bin/time -f "== $name: %e s wall, %U s user, %S s sys" "$@" || status=$?
  echo "== load average after $name: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  return "$status"
}

phase "format check" bash scripts/check-format.sh
phase "layer check" bash scripts/check-layers.sh
phase "map check" bash scripts/check-maps.sh

# The local stand-in of the servers checks itself first: later tests talk to it.
phase "stand-in tests" env -C tools/devserver timeout 600 python3 -m unittest discover -s tests -t .

jobs=$(nproc)
# Paths below the checkout are hashed relative to it, and the build folder's own path not at all,
# so a fresh clone in any folder hits the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=\"$top/scripts/tsan.supp\"}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=\"$top/scripts/lsan.supp\"}

configure() { # dir, extra cmake arguments
  local dir=$1; shift
  # Every run: a folder made with other options takes these (a few seconds, nothing rebuilt).
  phase "configure $dir" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@" >/dev/null
}

# Line tables only (-g1): sanitizer reports keep their file and line, the compiler writes a fraction
# of the debug information. Test binaries compile in unity batches (a binary with NO_UNITY in its
# hx_add_tests file by file), and so do the libraries here, never in Release (the build that ships);
# the unity check below keeps the two alike. bench/results/ci-time.md has the figures.
ci_options=(-DHX_BUILD_BENCH=OFF -DHX_TEST_SHARDS=8 -DHX_UNITY_TESTS=ON -DHX_UNITY_LIBS=ON
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
# The benchmarks are built once, in the Release step below. The fuzz targets share the ASan folder:
# the libraries are compiled once for both, with the coverage counters libFuzzer needs (clang only),
# and each target's corpus replay is a test there. A folder from before that was GCC: start anew.
# The libraries are shared there: each of its sixty binaries would otherwise hold its own copy.
grep -qs '^HX_FUZZ:BOOL=ON' build/asan/CMakeCache.txt || rm -rf build/asan
configure build/asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DHX_SANITIZE=address \
  -DHX_FUZZ=ON -DHX_SHARED_LIBS=ON "${ci_options[@]}"
phase "unity check" bash scripts/check-unity-libs.sh build/asan
phase "ASan build" cmake --build build/asan -j "$jobs"
phase "ASan tests" ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 300
# The whole program end to end on a desktop, against the stand-in and a scripted supporter.
phase "e2e" bash scripts/e2e.sh build/asan

configure build/tsan -DHX_SANITIZE=thread "${ci_options[@]}"
phase "TSan build" cmake --build build/tsan -j "$jobs" --target tsan_tests
phase "TSan tests" ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 300 -L tsan \
  --no-tests=ignore

# The folder of scripts/run.sh with the benchmarks and tests besides, as a developer benchmarking
# with tests builds it, so they keep compiling at -O3 with GCC's warnings; the sanitizer folders
# run the tests, this one only builds them.
phase "configure build/release" cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DHX_BUILD_TESTS=ON -DHX_UNITY_TESTS=ON -DHX_BUILD_BENCH=ON >/dev/null
phase "Release build" cmake --build build/release -j "$jobs"

# The Debian package of this tree (its Release build served by the cache of the one above) on a
# fresh Debian 12 root: installed by apt, registered, removed, installed again during a session
# from a customer module of the ASan folder, removed and purged.
phase "package test" bash scripts/package-test.sh build/asan

phase "fuzz runs" env HX_FUZZ_DIR=build/asan bash scripts/fuzz.sh --all "${HX_FUZZ_SECONDS:-5}"
