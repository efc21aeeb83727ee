#!/usr/bin/env bash
# How long a chat line takes to reach the other person, in ms: from the supporter's post until our
# window has it (an AT-SPI event), from our Return until the supporter's chat has it, beside the
# same line's JSON-RPC round trip through the program's tunnel, measured in one session on the
# end-to-end test's world (tests/e2e/ChatLatencyBench.cpp). Builds the Release folder build/rel
# (GCC, tests and benchmarks on) unless one is given, and needs what scripts/e2e.sh needs: root and
# a desktop. HX_BENCH_REPEATS sets the repeats of 30 lines each way (3). The program's and the
# stand-in's logs stay in <build folder>/chat-latency/.
#
#   bench/chat_latency.sh [BUILD_FOLDER] [GTEST_ARGUMENTS...]
exec bash "$(dirname "$0")/e2e_bench.sh" tests/e2e/e2e_chat_latency "$@"
