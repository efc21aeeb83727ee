#!/usr/bin/env bash
# How long a person waits for a session to start (the window connected; "Ja" until the supporter's
# viewer has the whole screen), each beside the floor of its parts, measured in one run on the
# end-to-end test's world (tests/e2e/SessionStartBench.cpp). Builds the Release folder build/rel
# (GCC, tests and benchmarks on) unless one is given, and needs what scripts/e2e.sh needs: root
# and a desktop. HX_BENCH_REPEATS sets the repeats (5). Each repeat's program and stand-in logs
# stay in <build folder>/session-start/<repeat>/.
#
#   bench/session_start.sh [BUILD_FOLDER] [GTEST_ARGUMENTS...]
exec bash "$(dirname "$0")/e2e_bench.sh" tests/e2e/e2e_session_start "$@"
