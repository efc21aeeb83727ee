// sl::TransportLayer: one layer of a connection's stack (TCP at the bottom, handshakes in between,
// an adapter on top). Opening, closing, reading and writing travel down through mLower; readiness
// and closure travel up through mUpper. Each layer owns the one below it (SmartPtr) and sees the
// one above through a raw pointer, so a stack is destroyed from the top down.
//
// Thread rule: a layer belongs to the thread that constructed it (its owner thread, recorded in
// its context); every operation runs there, checked in debug builds, and layers take no locks.
// Opening callbacks are always posted to the owner thread, never called inside the call that
// triggered them. A task posted to an owner thread that has ended is dropped. Only adapters accept
// calls from other threads, and they re-post those calls themselves.
#pragma once

#include "ErrorID.h"
#include "Naming.h"
#include "delegate/SmartPtr.h"
#include "delegate/Task.h"
#include "mem/MemoryAtomList.h"
#include "policies/CallPolicy.h"
#include "threading/Thread.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace sl {

using SuccessCallback = std::function<void()>;
using FailureCallback = std::function<void(hx::ErrorID)>;

// The closes under way on one factory's transport thread. An adapter holds a mark from the moment
// it is asked to close (on any thread) until the closure has reached it; the factory makes its set
// current on its transport thread, where the stacks are made, and ends that thread only once no
// mark is left: a close cut short would leave its stack holding itself. Any thread.
class ClosesUnderWay {
public:
    // Released when the last copy goes; empty for no set.
    using Mark = std::shared_ptr<void>;

    // The set of the factory whose transport thread calls; empty on every other thread.
    static std::shared_ptr<ClosesUnderWay> current();
    static void makeCurrent(std::shared_ptr<ClosesUnderWay> const& closes);
    static Mark mark(std::shared_ptr<ClosesUnderWay> const& closes);

    // True once no mark is left; false when some still are after `bound`.
    bool waitForNone(std::chrono::milliseconds bound);
    int count() const;

private:
    void release();

    mutable std::mutex mMutex;
    std::condition_variable mNone;
    int mCount = 0;
};

// Records the constructing thread as the owner thread and posts tasks to it.
class TransportLayerContext : public hx::SingleThreadPolicy {
public:
    TransportLayerContext();
    ~TransportLayerContext() override;

    // Queues the task on the owner thread; dropped when that thread no longer runs.
    virtual void post(std::function<void()> const& task);
    void postTask(SmartPtr<hx::delegate::Foo_w_ArgsBase> const& task);
    bool isOwnerThread() const;
    // A mark in the closes under way of the factory whose thread made the layer (none elsewhere).
    ClosesUnderWay::Mark markClose() const { return ClosesUnderWay::mark(mCloses); }

    SmartPtr<hx::threading::ThreadInfo> mThreadInfo;
    std::shared_ptr<ClosesUnderWay> const mCloses;
};

class TransportLayer : public virtual hx::smart_ptr::Obj {
public:
    TransportLayer();
    ~TransportLayer() override;
    TransportLayer(TransportLayer const&) = delete;
    TransportLayer& operator=(TransportLayer const&) = delete;

    // Open the stack on the accepting or connecting side; exactly one callback is posted.
    virtual void accept(SuccessCallback const& success, FailureCallback const& failure);
    virtual void connect(SuccessCallback const& success, FailureCallback const& failure);
    // Ask the stack to close; the closure reports `reason` through onClose.
    virtual void close(hx::ErrorID reason);
    // All or nothing: 0 and exactly `count` bytes appended to out, or non-zero and nothing taken.
    virtual hx::ErrorID read(size_t count, hx::mem::MemoryAtomList* out);
    // Appends every received byte to out.
    virtual hx::ErrorID readAll(hx::mem::MemoryAtomList* out);
    // Queues data; written(0) runs once all of it went to the socket (never after a closure).
    virtual void write(hx::mem::MemoryAtomList const& data, FailureCallback const& written);
    virtual void logProfile();
    virtual State state() const;
    // From below: received bytes may be waiting.
    virtual void onReadable();
    // From below: the connection has closed.
    virtual void onClose(hx::ErrorID reason);

    // Attaches `layer` below the bottom of the stack this layer belongs to.
    void append(SmartPtr<TransportLayer> layer);
    // Queues the task on the owner thread; it never runs inside this call.
    void post2worker(std::function<void()> const& task);
    bool isOwnerThread() const { return mContext->isOwnerThread(); }

    TransportLayer* upper() const { return mUpper; }
    SmartPtr<TransportLayer> const& lower() const { return mLower; }

protected:
    SmartPtr<TransportLayer> mLower;
    TransportLayer* mUpper = nullptr;
    TransportLayerContext* mContext;
};

} // namespace sl
