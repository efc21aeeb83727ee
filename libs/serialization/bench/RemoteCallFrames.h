// What the remote-call benchmark shares with its references beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace remote_call_bench {

// One message as an RPC server writes it: its XML part and its binary part.
struct MessageParts {
    std::string mXml;
    std::string mBinary;
};

// An empty call and its answer as the benchmark's servers write them once joined (the traffic of
// joining excluded).
std::pair<MessageParts, MessageParts> const& callAndAnswer();

// Consecutive changes of a replicated value as its home writes them for a subscriber, in order.
std::vector<MessageParts> const& recordedChanges();

// Two connected loopback sockets.
std::pair<int, int> socketPair();

// Sends or receives exactly `size` bytes on a blocking socket; false when the socket fails or ends
// first.
bool exactly(int socket, char* data, size_t size, bool write);

// CPU time of every thread of the process so far.
double processCpuSeconds();

// Page faults of the process so far that the kernel served without reading from disk: first
// touches of memory freshly taken from the system.
uint64_t processMinorFaults();

// Each row also counts the CPU time of all its threads per round trip: on a loaded machine the
// wall time mostly shows how long the woken threads waited for a core.
inline void countCpuPerRoundTrip(benchmark::State& state, double cpuBefore, uint64_t roundTrips)
{
    state.counters["cpu_us_per_round_trip"] = (processCpuSeconds() - cpuBefore) * 1e6 / double(roundTrips);
}

// The loopback channel's frame of a message: two lengths and the two parts.
inline size_t frameSize(MessageParts const& parts)
{
    return 8 + parts.mXml.size() + parts.mBinary.size();
}

} // namespace remote_call_bench
