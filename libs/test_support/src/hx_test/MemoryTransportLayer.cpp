/*
 * Plays a connection between two in-memory ends, or one end whose bytes a test feeds with deliver
 * and collects with takeWritten. Almost every effect on an end (bytes arriving, a close, a written
 * callback) is a queued task, so callers see it after their own call has returned, as with a real
 * socket. Bytes go from write through send to the peer's arrive, which stores them and tells the
 * layer above to read. Without a worker thread the tasks wait in a queue that both ends share, and
 * nothing moves until pump runs it.
 */
#include "hx_test/MemoryTransportLayer.h"

#include "threading/Thread.h"

#include <algorithm>

namespace hx::test {

MemoryTransportLayer::MemoryTransportLayer(Faults faults)
    : mFaults(faults)
    , mAlive(std::make_shared<MemoryTransportLayer*>(this))
{
    // Chosen once, at construction: with a thread object behind the context mQueue stays null, and
    // post hands tasks to that worker instead.
    if (mContext->mThreadInfo == nullptr || mContext->mThreadInfo->GetThreadObj() == nullptr) {
        mQueue = std::make_shared<Queue>();
    }
}

MemoryTransportLayer::~MemoryTransportLayer()
{
    *mAlive = nullptr;
    if (mPeer == nullptr) {
        return;
    }
    // A connection dropped without a close, opened or not, still ends the peer's stream.
    if (mState == sl::CONNECTED || !mOpened) {
        mPeer->later([](MemoryTransportLayer& peer) { peer.finishClose(hx::sl_ConnectionClosed); });
    }
    // The ends know each other by raw pointer, so the survivor must forget this one. From then on
    // its writes collect in mWritten.
    mPeer->mPeer = nullptr;
}

std::pair<SmartPtr<MemoryTransportLayer>, SmartPtr<MemoryTransportLayer>> MemoryTransportLayer::pair(Faults a, Faults b)
{
    SmartPtr<MemoryTransportLayer> first(new MemoryTransportLayer(a));
    SmartPtr<MemoryTransportLayer> second(new MemoryTransportLayer(b));
    first->mPeer = second.get();
    second->mPeer = first.get();
    // One queue for both ends keeps their tasks in a single order, and pumping either end runs
    // both.
    second->mQueue = first->mQueue;
    return { first, second };
}

void MemoryTransportLayer::accept(sl::SuccessCallback const& success, sl::FailureCallback const&)
{
    open(success);
}

void MemoryTransportLayer::connect(sl::SuccessCallback const& success, sl::FailureCallback const&)
{
    open(success);
}

void MemoryTransportLayer::open(sl::SuccessCallback const& success)
{
    mContext->checkThread("MemoryTransportLayer::open");
    mState = sl::CONNECTED;
    mOpened = true;
    if (success && mFaults.inlineOpen) {
        success();
    } else if (success) {
        // Posted without the check for a live layer that later makes, so the callback runs even if
        // the layer is gone by then. It is queued ahead of the tasks below, so the opener hears of
        // success before any data or close.
        post(success);
    }
    // What the peer sent before this end was open is received now, then its end.
    if (!mIncoming.empty()) {
        later([](MemoryTransportLayer& self) { self.arrive({}); });
    }
    if (mPeerEnded) {
        later([](MemoryTransportLayer& self) { self.finishClose(hx::sl_ConnectionClosed); });
    }
}

void MemoryTransportLayer::close(hx::ErrorID reason)
{
    mContext->checkThread("MemoryTransportLayer::close");
    // Repeated calls are recorded too, though the first alone starts the close.
    mCloseReasons.push_back(reason);
    if (mState == sl::CLOSED || mCloseAsked) {
        return;
    }
    mCloseAsked = true;
    hx::merge(&mCloseError, reason);
    // Bytes already sent sit in the queue ahead of this task, so the peer receives them before it
    // learns of the end.
    later([](MemoryTransportLayer& self) { self.closeAfterOutput(); });
}

void MemoryTransportLayer::closeAfterOutput()
{
    // What the write limit holds back never goes out.
    mOutput.clear();
    finishClose(mCloseError);
}

void MemoryTransportLayer::finishClose(hx::ErrorID reason)
{
    // An end not yet opened just remembers the close; open queues it again, after the bytes that
    // arrived early.
    if (!mOpened) {
        mPeerEnded = true;
        return;
    }
    if (mState == sl::CLOSED) {
        return;
    }
    hx::merge(&mCloseError, reason);
    mState = sl::CLOSED;
    mOutput.clear();
    if (mPeer != nullptr) {
        // The peer's own finishClose queues one back here, which stops at the CLOSED check above.
        mPeer->later([](MemoryTransportLayer& peer) { peer.finishClose(hx::sl_ConnectionClosed); });
    }
    // The layers above may drop their last reference while they hear of it.
    SmartPtr<MemoryTransportLayer> self(this);
    if (mUpper != nullptr) {
        mUpper->onClose(mCloseError);
    }
}

hx::ErrorID MemoryTransportLayer::read(size_t count, hx::mem::MemoryAtomList* out)
{
    mContext->checkThread("MemoryTransportLayer::read");
    if (mFaults.readError != hx::NoError) {
        return mFaults.readError;
    }
    // A short read takes nothing. The error tells "not yet" (still connected) from "will not come"
    // (closed or not open).
    if (count > mIncoming.size()) {
        return mState == sl::CONNECTED ? hx::sl_WrongState : hx::hx_CouldNotReadFile;
    }
    mIncoming.pop_front(*out, static_cast<uint32_t>(count));
    return hx::NoError;
}

hx::ErrorID MemoryTransportLayer::readAll(hx::mem::MemoryAtomList* out)
{
    mContext->checkThread("MemoryTransportLayer::readAll");
    if (mFaults.readError != hx::NoError) {
        return mFaults.readError;
    }
    mIncoming.pop_front(*out, mIncoming.size());
    return hx::NoError;
}

void MemoryTransportLayer::write(hx::mem::MemoryAtomList const& data, sl::FailureCallback const& written)
{
    mContext->checkThread("MemoryTransportLayer::write");
    if (mState != sl::CONNECTED || mCloseAsked) {
        return;
    }
    if (mFaults.writeError != hx::NoError) {
        if (written) {
            hx::ErrorID const error = mFaults.writeError;
            later([written, error](MemoryTransportLayer&) { written(error); });
        }
        return;
    }
    mOutput.push_back({ data, written });
    send();
}

void MemoryTransportLayer::send()
{
    // writeLimit counts bytes over the layer's whole life. With a limit of 10, writes of 6 and 8
    // bytes send 6 and then 4; the other 4 stay in mOutput, and the second callback is not called.
    while (!mOutput.empty() && mSent < mFaults.writeLimit) {
        Output& front = mOutput.front();
        auto const part = static_cast<uint32_t>(std::min<size_t>(front.data.size(), mFaults.writeLimit - mSent));
        std::string bytes(part, '\0');
        front.data.pop_front(bytes.data(), part);
        mSent += part;
        if (mPeer == nullptr) {
            mWritten += bytes;
        } else if (!bytes.empty()) {
            mPeer->later([bytes](MemoryTransportLayer& peer) { peer.arrive(bytes); });
        }
        if (!front.data.empty()) {
            return;
        }
        sl::FailureCallback written = std::move(front.written);
        mOutput.pop_front();
        if (written) {
            later([written](MemoryTransportLayer& self) {
                // A close that ran before this task swallows the success report.
                if (self.mState != sl::CLOSED) {
                    written(hx::NoError);
                }
            });
        }
    }
}

void MemoryTransportLayer::deliver(std::string const& bytes)
{
    mContext->checkThread("MemoryTransportLayer::deliver");
    arrive(bytes);
}

void MemoryTransportLayer::arrive(std::string const& bytes)
{
    if (mOpened && mState == sl::CLOSED) {
        return;
    }
    mIncoming.push_back(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (mState != sl::CONNECTED || mUpper == nullptr) {
        return;
    }
    SmartPtr<MemoryTransportLayer> self(this);
    mUpper->onReadable();
}

std::string MemoryTransportLayer::takeWritten()
{
    std::string bytes;
    bytes.swap(mWritten);
    return bytes;
}

void MemoryTransportLayer::pump()
{
    // Held apart from the layer, which a task may destroy.
    std::shared_ptr<Queue> const queue = mQueue;
    while (queue && !queue->empty()) {
        std::function<void()> task = std::move(queue->front());
        // Taken off before it runs, so a task that pumps again does not meet itself. Tasks added
        // meanwhile run in this same loop.
        queue->pop_front();
        task();
    }
}

void MemoryTransportLayer::later(std::function<void(MemoryTransportLayer&)> const& task)
{
    std::shared_ptr<MemoryTransportLayer*> alive = mAlive;
    post([alive, task] {
        if (*alive != nullptr) {
            task(**alive);
        }
    });
}

void MemoryTransportLayer::post(std::function<void()> const& task)
{
    if (mQueue) {
        mQueue->push_back(task);
    } else {
        post2worker(task);
    }
}

} // namespace hx::test
