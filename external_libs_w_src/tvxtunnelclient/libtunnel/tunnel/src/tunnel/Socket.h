// A byte stream as the forwarder sees it: asynchronous read, write, half-close and close.
// Implemented over a TCP socket (AsioTcpSocketWrapper) and over the HTTP POST tunnel
// (TvxTunnelPostSocket). Owned through shared pointers. Every method and every completion runs on
// the event loop thread; a completion never runs inside the call that started it.
#pragma once

#include "tunnel/ByteArray.h"
#include "tunnel/ErrorMessage.h"

#include <functional>
#include <memory>
#include <ostream>

namespace tx {

class Socket {
public:
    using ReadCallback = std::function<void(ErrorMessage const&, ByteArrayPtr const&)>;
    using WriteCallback = std::function<void(ErrorMessage const&, size_t)>;
    using CloseCallback = std::function<void(ErrorMessage const&)>;

    virtual ~Socket() = default;
    // Reads at most size bytes (negative: the socket's default); EndOfFile when the peer ended
    // its sending direction.
    virtual void read(int size, ReadCallback callback) = 0;
    // Writes all of data and reports the count written.
    virtual void write(ByteArrayPtr const& data, WriteCallback callback) = 0;
    // Ends this side's sending direction; a socket that cannot half-close closes instead.
    virtual void writeEof() = 0;
    // Closes; callback may be empty. Outstanding reads and writes may still complete with errors.
    virtual void close(CloseCallback callback) = 0;
    // A short description for the connection table, without a line feed.
    virtual void dumpDebug(std::ostream& out) const = 0;
};

using SocketPtr = std::shared_ptr<Socket>;

} // namespace tx
