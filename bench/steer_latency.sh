#!/usr/bin/env bash
# What a supporter waits for while steering, in ms: from a key (or a pointer move) his viewer sends
# until the viewer shows its effect on our screen, through the session (gateway, tunnel, our VNC
# server) beside the same viewer straight to our VNC server, x11vnc and X0tigervnc on loopback,
# measured in one run on the end-to-end test's world (tests/e2e/SteerLatencyBench.cpp). Builds the
# Release folder build/rel (GCC, tests and benchmarks on) unless one is given, and needs what
# scripts/e2e.sh needs: root and a desktop. HX_BENCH_REPEATS sets the repeats (3). The program's
# and the stand-in's logs stay in <build folder>/steer-latency/.
#
#   bench/steer_latency.sh [BUILD_FOLDER] [GTEST_ARGUMENTS...]
exec bash "$(dirname "$0")/e2e_bench.sh" tests/e2e/e2e_steer_latency "$@"
