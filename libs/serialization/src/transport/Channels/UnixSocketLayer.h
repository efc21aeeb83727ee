// sl::UnixSocketLayer: the bottom layer of a stack over a connected Unix stream socket, the local
// IPC's way to the root service (TcpIpLayer is its TCP sibling). It keeps one receive outstanding,
// buffers every received byte until the layers above pull it, sends the queued buffers one after
// the other with one completion per buffer, in order, and reports the closure upwards exactly once,
// with the first reason recorded.
//
// Back-pressure: it receives only while less than cMaxHeldBytes wait for the layers above and less
// than that is queued to go out, so a peer that sends faster than the stack takes its bytes, or
// that does not read its answers, is read no further (the kernel then holds it up) until that has
// gone; its end is noticed once it is read again.
//
// A close asked for while output is queued lets that output go out first (the answer before a
// refusal must reach the peer), for at most cCloseOutputWait; what is left then is dropped and its
// completions never run. Buffers written after the close was asked for are not sent.
//
// On the accepting side the peer's end of stream closes the layer only once the answers to what
// it sent went out: a peer that ends its sending side after its call (as `nc -N` does) still reads
// them. The layer reads no more then, and closes once, for cPeerEndWait, the layers above took no
// received bytes and no output went out.
//
// States: CLOSED (constructed) -> CONNECTED (accept or connect) -> CLOSING (a close with output
// queued, or a receive still outstanding) -> CLOSED; DESTROYED once the destructor ran.
//
// Thread rule: everything runs on the owner thread, which must run the socket's I/O service (a
// factory's transport thread). Completions look at the shared state first, so one that arrives
// after the closure or the destruction does nothing. The layer owns the socket.
#pragma once

#include "transport/Channels/TransportLayer.h"

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

namespace sl {

class UnixSocketLayer : public TransportLayer {
public:
    static constexpr std::chrono::milliseconds cCloseOutputWait { 1000 };
    static constexpr size_t cMaxHeldBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds cPeerEndWait { 1000 };

    explicit UnixSocketLayer(std::unique_ptr<boost::asio::local::stream_protocol::socket> socket);
    ~UnixSocketLayer() override;

    void accept(SuccessCallback const& success, FailureCallback const& failure) override;
    void connect(SuccessCallback const& success, FailureCallback const& failure) override;
    void close(hx::ErrorID reason) override;
    hx::ErrorID read(size_t count, hx::mem::MemoryAtomList* out) override;
    hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override;
    void write(hx::mem::MemoryAtomList const& data, FailureCallback const& written) override;
    State state() const override;
    void onReadable() override;
    void onClose(hx::ErrorID reason) override;

private:
    // Shared with the completion handlers, which may outlive the layer.
    struct Shared {
        State mState = CLOSED;
        unsigned char mReadBuffer[16384];
        std::vector<unsigned char> mWriting;
    };
    struct Output {
        hx::mem::MemoryAtomList mData;
        FailureCallback mWritten;
    };

    void start(SuccessCallback const& success);
    void closeAfterOutput(hx::ErrorID reason);
    void readSome();
    // Starts the next receive where none is outstanding and the bounds allow it.
    void receiveWhileRoom();
    void onRead(boost::system::error_code const& error, size_t bytes);
    void writeFront();
    void onWritten(boost::system::error_code const& error);
    void closeSocket();
    // After the peer's end: (re)starts the wait before the close.
    void waitAfterPeerEnd();

    std::unique_ptr<boost::asio::local::stream_protocol::socket> mSocket;
    std::shared_ptr<Shared> mShared;
    hx::mem::MemoryAtomList mReceived;
    std::deque<Output> mOutput;
    size_t mOutputBytes = 0;
    bool mReadInProgress = false;
    bool mWriteInProgress = false;
    bool mClosing = false;
    bool mAccepted = false;
    bool mPeerEnded = false;
    std::unique_ptr<boost::asio::steady_timer> mCloseOutputTimer;
    std::unique_ptr<boost::asio::steady_timer> mPeerEndTimer;
    hx::ErrorID mCloseError = hx::NoError;
};

} // namespace sl
