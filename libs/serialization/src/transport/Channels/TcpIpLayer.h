// sl::TcpIpLayer: the bottom layer of every stack. It owns one connected TCP socket, keeps one
// receive outstanding, buffers every received byte until the layers above pull it, sends queued
// buffers in sends of at most 8192 bytes (those queued while a send was out, or while the layers
// above handled received bytes, go together in the next) with one completion per buffer, in order,
// and reports the closure upwards exactly once, with the first reason recorded. TCP_NODELAY is
// set: a small send leaves at once. What is written while received bytes are handled is sent when
// the handling ends, on the non-blocking socket at once, and what the socket took completes there,
// before the I/O loop turns again.
//
// A close asked for while output is queued lets that output go out first (the last message before
// a close, a logoff or an error answer, must reach the peer), for at most cCloseOutputWait; what
// is left then is dropped, logged once, and its completions never run. Bytes received meanwhile
// are read and dropped. Then the sending side is shut down before the socket is closed, so the peer
// reads every byte sent and then the end of the stream. Buffers written after the close was asked
// for are not sent.
//
// A peer that reads nothing makes us hold no more than cMaxOutputBytes of output: the write that
// would pass it drops everything queued (its completions never run), says so once and closes the
// stack with sl_InsufficientRessources; what is written after that is dropped too.
//
// With answersAfterPeerEnd (a server's choice for its accepted connections) the peer's end of
// stream closes the layer only once the answers to what it sent went out: a peer that ends its
// sending side after its call (as `nc -N` does) still reads them. The layer reads no more then,
// and closes once, for cPeerEndWait, the layers above took no received bytes and wrote nothing.
//
// With holdsBackForAbove (for layers above that take whole texts through a delivery window) it
// receives only while less than cMaxHeldBytes wait for the layers above, so a peer whose bytes
// they hold back is read no further until they take them; its end is noticed once it is read
// again. Without it every byte is read as it comes: a framing above may wait for a message larger
// than the bound.
//
// States: CLOSED (constructed) -> CONNECTED (accept, connect or start) -> CLOSING (a close with
// output queued, until it went out; or closed while a receive is outstanding, until that receive
// came back) -> CLOSED; CONNECTED -> CLOSED when neither is pending; DESTROYED once the destructor
// ran. A closed layer is not opened again.
//
// Thread rule: everything runs on the owner thread, which must be the thread running the socket's
// I/O service (a factory's transport thread). The completion handlers share the state cell and the
// I/O buffers with the layer, and look at the state first, so a completion that arrives after the
// closure or the destruction does nothing. The layer owns the socket and deletes it.
#pragma once

#include "transport/Channels/TransportLayer.h"

#include "delegate/CallBack.h"
#include "delegate/Signal.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>

namespace sl {

class TcpIpLayer : public TransportLayer, public hx::delegate::CallBack {
public:
    // How long a close waits for the output queued before it. Below the JSON-RPC endpoint's wait
    // for its channels' closures, so a channel it closes reports its end before that wait gives up.
    static constexpr std::chrono::milliseconds cCloseOutputWait { 1000 };
    // The most output not yet taken by the socket that the layer holds.
    static constexpr uint64_t cMaxOutputBytes = 64u << 20;
    // Received bytes the layers above have not taken yet beyond which nothing more is read.
    static constexpr size_t cMaxHeldBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds cPeerEndWait { 1000 };

    struct OutputElement {
        hx::mem::MemoryAtomList mData;
        FailureCallback mWritten;
    };

    explicit TcpIpLayer(boost::asio::ip::tcp::socket* const& socket);
    ~TcpIpLayer() override;

    void accept(SuccessCallback const& success, FailureCallback const& failure) override;
    void connect(SuccessCallback const& success, FailureCallback const& failure) override;
    void close(hx::ErrorID reason) override;
    hx::ErrorID read(size_t count, hx::mem::MemoryAtomList* out) override;
    hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override;
    void write(hx::mem::MemoryAtomList const& data, FailureCallback const& written) override;
    void logProfile() override;
    State state() const override;
    void onReadable() override;
    void onClose(hx::ErrorID reason) override;

    void start(SuccessCallback const& success, FailureCallback const& failure);
    // Before the stack opens.
    void answersAfterPeerEnd() { mAnswersAfterPeerEnd = true; }
    // Before the stack opens.
    void holdsBackForAbove() { mHoldsBackForAbove = true; }
    uint32_t bytesAvailable() const { return mReceived.size(); }
    uint64_t bytesRead() const { return mBytesRead; }
    uint64_t bytesSent() const { return mBytesSent; }
    uint64_t bytesScheduled() const { return mBytesScheduled; }

private:
    // Shared with the completion handlers, which may outlive the layer.
    struct Shared {
        State mState = CLOSED;
        unsigned char mReadBuffer[16384];
        unsigned char mWriteBuffer[8192];
    };

    void set(State state);
    bool checkState(State expected, FailureCallback const& failure);
    // The close asked for: at once, or once the output queued before it went out.
    void closeAfterOutput(hx::ErrorID reason);
    void onOutputWaitOver();
    void finishOutput();
    void readSome();
    // Starts the next receive where none is outstanding and the bound allows it.
    void receiveWhileRoom();
    // After the peer's end: (re)starts the wait before the close.
    void waitAfterPeerEnd();
    static void invoke_handle_read(
        boost::system::error_code const& error, size_t bytes, TcpIpLayer* layer, std::shared_ptr<Shared> const& shared);
    void handle_read(boost::system::error_code const& error, size_t bytes);
    // Copies the next batch of queued buffers into the write buffer; returns its size.
    uint32_t fillWriteBuffer();
    void writeSome();
    // The send after a receive's handling: at once, completing here what the socket took.
    void sendAtOnce();
    static void invoke_handle_write(
        boost::system::error_code const& error, size_t bytes, TcpIpLayer* layer, std::shared_ptr<Shared> const& shared);
    void handle_write(boost::system::error_code const& error, size_t bytes);
    void tryCloseSocket();

    std::unique_ptr<boost::asio::ip::tcp::socket> mSocket;
    bool mWriteInProgress = false;
    // How many buffers of mOutput, from the front, the send in progress carries (the last maybe
    // only in part).
    size_t mWriteBatch = 0;
    bool mReadInProgress = false;
    // The layers above are handling received bytes: their writes wait for its end.
    bool mHandlingReceive = false;
    // The output ran over its bound: nothing more is queued.
    bool mOutputOverflow = false;
    hx::mem::MemoryAtomList mReceived;
    std::deque<OutputElement> mOutput;
    // While a close waits for its output: the buffers of mOutput, from the front, still to go out.
    size_t mCloseOutputLeft = 0;
    std::unique_ptr<boost::asio::steady_timer> mCloseOutputTimer;
    bool mAnswersAfterPeerEnd = false;
    bool mHoldsBackForAbove = false;
    bool mPeerEnded = false;
    std::unique_ptr<boost::asio::steady_timer> mPeerEndTimer;
    std::shared_ptr<Shared> mShared;
    hx::ErrorID mCloseError = hx::NoError;
    uint64_t mBytesRead = 0;
    uint64_t mBytesSent = 0;
    uint64_t mBytesScheduled = 0;
    uint64_t mLastProfileTimeMs = 0;
    uint64_t mLastProfileSent = 0;
    // The one-shot path of close: a task that does nothing once the layer is gone.
    hx::delegate::signal1<hx::ErrorID> mCloseSignal;
};

} // namespace sl
