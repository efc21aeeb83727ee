#include "transport/Channels/TransportLayer.h"

#include "threading/Post.h"
#include "threading/ThreadObj.h"

namespace sl {

namespace {

thread_local std::shared_ptr<ClosesUnderWay> tClosesUnderWay;

} // namespace

std::shared_ptr<ClosesUnderWay> ClosesUnderWay::current()
{
    return tClosesUnderWay;
}

void ClosesUnderWay::makeCurrent(std::shared_ptr<ClosesUnderWay> const& closes)
{
    tClosesUnderWay = closes;
}

ClosesUnderWay::Mark ClosesUnderWay::mark(std::shared_ptr<ClosesUnderWay> const& closes)
{
    if (!closes)
        return {};
    {
        std::lock_guard lock(closes->mMutex);
        ++closes->mCount;
    }
    // The mark keeps its set: it may be released after the factory gave up waiting.
    return Mark(closes.get(), [closes](void*) { closes->release(); });
}

void ClosesUnderWay::release()
{
    std::lock_guard lock(mMutex);
    if (--mCount == 0)
        mNone.notify_all();
}

bool ClosesUnderWay::waitForNone(std::chrono::milliseconds bound)
{
    std::unique_lock lock(mMutex);
    return mNone.wait_for(lock, bound, [this] { return mCount == 0; });
}

int ClosesUnderWay::count() const
{
    std::lock_guard lock(mMutex);
    return mCount;
}

TransportLayerContext::TransportLayerContext()
    : mThreadInfo(hx::threading::currentThreadInfo())
    , mCloses(ClosesUnderWay::current())
{
}

TransportLayerContext::~TransportLayerContext() = default;

void TransportLayerContext::post(std::function<void()> const& task)
{
    postTask(new hx::delegate::FunctorBox<std::function<void()>>(task));
}

void TransportLayerContext::postTask(SmartPtr<hx::delegate::Foo_w_ArgsBase> const& task)
{
    if (!mThreadInfo) {
        return;
    }
    // Held while posting, so an owner thread that ends meanwhile is not touched after it went.
    hx::smart_ptr::HoldAlive hold;
    hx::threading::Thread* owner = hx::threading::Thread::getThreadByInternalId(mThreadInfo->getInternalId(), hold);
    if (owner == nullptr || !owner->isThreadObj()) {
        return;
    }
    static_cast<hx::threading::ThreadObj*>(owner)->post(task);
}

bool TransportLayerContext::isOwnerThread() const
{
    return isOnBoundThread();
}

TransportLayer::TransportLayer()
    : mContext(new TransportLayerContext())
{
    // The stack is deleted on the thread that runs its socket, wherever its last reference goes.
    moveToThread(mContext->mThreadInfo);
}

TransportLayer::~TransportLayer()
{
    // A completion running below may still hold the lower layer for a moment: it must not call up.
    if (mLower) {
        mLower->mUpper = nullptr;
    }
    mLower = nullptr;
    delete mContext;
}

void TransportLayer::accept(SuccessCallback const& success, FailureCallback const& failure)
{
    mContext->checkThread("TransportLayer::accept");
    mLower->accept(success, failure);
}

void TransportLayer::connect(SuccessCallback const& success, FailureCallback const& failure)
{
    mContext->checkThread("TransportLayer::connect");
    mLower->connect(success, failure);
}

void TransportLayer::close(hx::ErrorID reason)
{
    mContext->checkThread("TransportLayer::close");
    mLower->close(reason);
}

hx::ErrorID TransportLayer::read(size_t count, hx::mem::MemoryAtomList* out)
{
    mContext->checkThread("TransportLayer::read");
    return mLower->read(count, out);
}

hx::ErrorID TransportLayer::readAll(hx::mem::MemoryAtomList* out)
{
    mContext->checkThread("TransportLayer::readAll");
    return mLower->readAll(out);
}

void TransportLayer::write(hx::mem::MemoryAtomList const& data, FailureCallback const& written)
{
    mContext->checkThread("TransportLayer::write");
    mLower->write(data, written);
}

void TransportLayer::logProfile()
{
    mContext->checkThread("TransportLayer::logProfile");
    mLower->logProfile();
}

State TransportLayer::state() const
{
    return mLower->state();
}

void TransportLayer::onReadable()
{
    mContext->checkThread("TransportLayer::onReadable");
    if (mUpper) {
        mUpper->onReadable();
    }
}

void TransportLayer::onClose(hx::ErrorID reason)
{
    mContext->checkThread("TransportLayer::onClose");
    if (mUpper) {
        mUpper->onClose(reason);
    }
}

void TransportLayer::append(SmartPtr<TransportLayer> layer)
{
    TransportLayer* bottom = this;
    while (bottom->mLower) {
        bottom = bottom->mLower.get();
    }
    layer->mUpper = bottom;
    bottom->mLower = layer;
}

void TransportLayer::post2worker(std::function<void()> const& task)
{
    mContext->post(task);
}

} // namespace sl
