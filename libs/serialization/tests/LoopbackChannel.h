// A channel of the RPC tests over one connected TCP socket: each package travels as two 4-byte
// big-endian lengths (XML part, binary part) and the two parts; lengths above 16 MiB close the
// channel. A reader thread delivers what arrives to the joined RPC server; packages from the
// server are written on the sending thread under a lock. The socket is closed by close() or the
// destructor; the reader then reports the end through mClosedSignal.
#pragma once

#include "presentation/SerialScatterGather.h"
#include "transport/SourceSinkConnector.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace rpc_test {

class LoopbackChannel : public sl::SourceSinkConnector {
public:
    static constexpr uint32_t cMaxPart = 16u << 20;

    explicit LoopbackChannel(int socket);
    ~LoopbackChannel() override;

    // Starts reading; call once the channel is held by a SmartPtr and joined with its server:
    // what arrives before it is joined reaches nobody.
    void start();
    uint64_t getPendingBytes(sl::PriorityLevel) const override { return 0; }
    void logProfile(sl::PriorityLevel) override { }
    bool isConnected() const override { return mConnected; }
    void close(hx::ErrorID error) override;
    void onAddedConnector(int) override { }
    void onRemovedConnector(int, std::string const&) override { }
    void onWriteEvent(SmartPtr<sl::SerialScatterGather>& package) override;

private:
    void read();

    int mSocket;
    std::atomic<bool> mConnected { true };
    std::atomic<hx::ErrorID> mCloseReason { hx::NoError };
    std::mutex mWriteMutex;
    std::thread mReader;
};

// Two connectors joined through a connected pair of local sockets, each over a channel of its
// own, as two processes would be; the channels are started.
struct SocketPairChannels {
    SmartPtr<LoopbackChannel> mFirst;
    SmartPtr<LoopbackChannel> mSecond;
};
SocketPairChannels joinOverSocketPair(sl::SourceSinkConnector& first, sl::SourceSinkConnector& second);

// Waits up to `ms` for the condition on the thread object the caller runs, so the tasks posted to
// it (the hub's slots) run meanwhile.
bool waitRunningTasks(std::function<bool()> const& condition, unsigned ms);

// A listening loopback socket on a free port, and a connection to a port.
int listenOnLoopback(uint16_t& port);
int acceptWithin(int listener, int ms);
int connectToLoopback(uint16_t port);

// Two connectors (RPC servers) joined over a fresh loopback TCP connection, each through its own
// started channel; both ends empty when the connection could not be made.
struct LoopbackLink {
    SmartPtr<LoopbackChannel> first;
    SmartPtr<LoopbackChannel> second;
};
LoopbackLink joinOverLoopback(sl::SourceSinkConnector& first, sl::SourceSinkConnector& second);

} // namespace rpc_test
