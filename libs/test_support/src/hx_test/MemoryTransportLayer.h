// hx::test::MemoryTransportLayer: a bottom transport layer in memory, for tests and fuzz targets
// of the layers above. By default it keeps the contract of the TCP layer: the opening callback, the
// write completions, the bytes reaching the peer and the closure are posted, never run inside the
// call that caused them; reads are all or nothing; buffers leave in order with one completion each
// and none after the closure; a close lets the output queued before it go out, then reports the
// first reason asked for, once. Writes after the close was asked for are not sent.
//
// Alone, the test plays the peer: deliver() hands bytes in, takeWritten() takes what was sent.
// pair() wires two together as the two ends of a connection: what one sends the other receives,
// and the end of one is the other's end of stream (sl_ConnectionClosed).
//
// Faults break the contract on purpose, to show what the layers above do when the bottom
// misbehaves.
//
// Thread rule: a layer and its peer belong to the thread that made them. Posted work goes to that
// thread's queue; a thread without one (a test's main thread, a fuzz target) runs it in pump().
#pragma once

#include "transport/Channels/TransportLayer.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx::test {

// What a MemoryTransportLayer does wrong on purpose.
struct MemoryTransportFaults {
    // The opening callback runs inside accept or connect.
    bool inlineOpen = false;
    // The peer takes this many bytes in all, then nothing more: later output stays queued,
    // its completions never run, and a close drops it.
    size_t writeLimit = std::numeric_limits<size_t>::max();
    // read and readAll fail with this error and take nothing, even with the bytes there.
    hx::ErrorID readError = hx::NoError;
    // Nothing is sent; each write's completion runs with this error.
    hx::ErrorID writeError = hx::NoError;
};

class MemoryTransportLayer : public sl::TransportLayer {
public:
    using Faults = MemoryTransportFaults;

    explicit MemoryTransportLayer(Faults faults = {});
    ~MemoryTransportLayer() override;

    // Two ends of one connection, made on (and belonging to) the calling thread.
    static std::pair<SmartPtr<MemoryTransportLayer>, SmartPtr<MemoryTransportLayer>> pair(Faults a = {}, Faults b = {});

    void accept(sl::SuccessCallback const& success, sl::FailureCallback const& failure) override;
    void connect(sl::SuccessCallback const& success, sl::FailureCallback const& failure) override;
    void close(hx::ErrorID reason) override;
    hx::ErrorID read(size_t count, hx::mem::MemoryAtomList* out) override;
    hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override;
    void write(hx::mem::MemoryAtomList const& data, sl::FailureCallback const& written) override;
    void logProfile() override { }
    sl::State state() const override { return mState; }

    // A receive completes now: the bytes join the received ones and the layers above are told.
    // Called by the test, as the I/O loop would: never from inside the stack.
    void deliver(std::string const& bytes);
    // What was sent since the last call (alone; a pair's layer sends to its peer).
    std::string takeWritten();
    // Runs the posted work, that of the peer too, until none is left. Only on a thread without a
    // queue; elsewhere the thread's queue runs it.
    void pump();
    // Every reason close was called with, in order, whether it closed anything or not.
    std::vector<hx::ErrorID> const& closeReasons() const { return mCloseReasons; }

    // Received bytes the layers above have not read yet.
    hx::mem::MemoryAtomList mIncoming;

private:
    using Queue = std::deque<std::function<void()>>;
    struct Output {
        hx::mem::MemoryAtomList data;
        sl::FailureCallback written;
    };

    void open(sl::SuccessCallback const& success);
    // Posts `task`, which does nothing once this layer is gone.
    void later(std::function<void(MemoryTransportLayer&)> const& task);
    void post(std::function<void()> const& task);
    void send();
    void arrive(std::string const& bytes);
    void closeAfterOutput();
    void finishClose(hx::ErrorID reason);

    Faults const mFaults;
    sl::State mState = sl::CLOSED;
    bool mOpened = false;
    // The peer ended before this end was opened: reported once it is.
    bool mPeerEnded = false;
    bool mCloseAsked = false;
    hx::ErrorID mCloseError = hx::NoError;
    std::deque<Output> mOutput;
    size_t mSent = 0;
    std::string mWritten;
    std::vector<hx::ErrorID> mCloseReasons;
    MemoryTransportLayer* mPeer = nullptr;
    // Null once the layer is gone; posted tasks look here first.
    std::shared_ptr<MemoryTransportLayer*> mAlive;
    // The work posted on a thread without a queue, shared by the two ends of a pair; null on a
    // thread with one.
    std::shared_ptr<Queue> mQueue;
};

} // namespace hx::test
