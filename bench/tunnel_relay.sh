#!/usr/bin/env bash
# What the tunnel's own relay costs beside ssh's own -D and -L on the same master, in ms and MB/s:
# a new connection's first JSON-RPC answer, a byte's round trip, bulk each way and a slow reader,
# on the stand-in's gateway (libs/serialization/bench/tunnel/TunnelRelayTiming.cpp). Builds the
# Release folder build/rel (GCC, tests and benchmarks on) unless one is given; needs no root and no
# desktop. HX_BENCH_REPEATS sets the repeats (3).
#
#   bench/tunnel_relay.sh [BUILD_FOLDER] [GTEST_ARGUMENTS...]
exec bash "$(dirname "$0")/e2e_bench.sh" libs/serialization/tunnel_relay_timing "$@"
