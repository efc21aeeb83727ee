// What the remote-call benchmark shares with its references beside it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace remote_call_bench {

// One message as an RPC server writes it: its XML part and its binary part.
struct MessageParts {
    std::string mXml;
    std::string mBinary;
};

// An empty call and its answer as the benchmark's servers write them once joined (the traffic of
// joining excluded).
std::pair<MessageParts, MessageParts> const& callAndAnswer();

// Two connected loopback sockets.
std::pair<int, int> socketPair();

// Sends or receives exactly `size` bytes on a blocking socket; false when the socket fails or ends
// first.
bool exactly(int socket, char* data, size_t size, bool write);

// CPU time of every thread of the process so far.
double processCpuSeconds();

} // namespace remote_call_bench
