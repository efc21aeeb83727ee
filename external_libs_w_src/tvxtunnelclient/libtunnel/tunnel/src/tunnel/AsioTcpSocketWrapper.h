// tx::Socket over one connected or accepted Boost.Asio TCP socket: reads of at most 8192 bytes by
// default, whole writes, half-close by shutting down the sending direction. Destroying the
// wrapper closes the socket. Runs on the event loop thread; completions are never inline.
#pragma once

#include "tunnel/Context.h"
#include "tunnel/Socket.h"

#include <boost/asio/ip/tcp.hpp>

#include <memory>

namespace tx {

class AsioTcpSocketWrapper : public Socket {
public:
    static constexpr int cDefaultReadSize = 8192;

    explicit AsioTcpSocketWrapper(boost::asio::ip::tcp::socket socket);
    ~AsioTcpSocketWrapper() override;

    void read(int size, ReadCallback callback) override;
    void write(ByteArrayPtr const& data, WriteCallback callback) override;
    void writeEof() override;
    void close(CloseCallback callback) override;
    void dumpDebug(std::ostream& out) const override;

private:
    boost::asio::ip::tcp::socket mSocket;
};

} // namespace tx
