#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include "time/Time.h"

#include <algorithm>
#include <utility>

namespace sl {

JSON2TransportLayerAdapter* JSON2TransportLayerAdapter::create()
{
    return new JSON2TransportLayerAdapter();
}

JSON2TransportLayerAdapter::~JSON2TransportLayerAdapter()
{
    disconnect_all();
}

void JSON2TransportLayerAdapter::connect(SuccessCallback const& onSuccess, FailureCallback const& onFailure)
{
    if (!isOwnerThread()) {
        SmartPtr<JSON2TransportLayerAdapter> self(this);
        post2worker([self, onSuccess, onFailure] { self->connect(onSuccess, onFailure); });
        return;
    }
    resetStatistic();
    SmartPtr<JSON2TransportLayerAdapter> self(this);
    mLower->connect([self, onSuccess] { self->onConnected(onSuccess); }, failedOpening(onFailure));
}

void JSON2TransportLayerAdapter::accept(SuccessCallback const& onSuccess, FailureCallback const& onFailure)
{
    if (!isOwnerThread()) {
        SmartPtr<JSON2TransportLayerAdapter> self(this);
        post2worker([self, onSuccess, onFailure] { self->accept(onSuccess, onFailure); });
        return;
    }
    resetStatistic();
    SmartPtr<JSON2TransportLayerAdapter> self(this);
    mLower->accept([self, onSuccess] { self->onConnected(onSuccess); }, failedOpening(onFailure));
}

FailureCallback JSON2TransportLayerAdapter::failedOpening(FailureCallback const& onFailure)
{
    // A closure during a handshake ends as a failed opening, not as onClose: let go of the
    // self-reference that close took here too.
    SmartPtr<JSON2TransportLayerAdapter> self(this);
    return [self, onFailure](hx::ErrorID error) {
        ClosesUnderWay::Mark const closing = std::move(self->mClosing);
        self->mSelf = nullptr;
        if (onFailure) {
            onFailure(error);
        }
    };
}

void JSON2TransportLayerAdapter::onConnected(SuccessCallback const& onSuccess)
{
    mContext->checkThread("JSON2TransportLayerAdapter::onConnected");
    if (onSuccess) {
        onSuccess();
    }
}

void JSON2TransportLayerAdapter::close(hx::ErrorID error)
{
    if (!isOwnerThread()) {
        // The posted call holds the adapter, so the closure is reported even when the caller lets go,
        // and a mark, so the factory's thread runs it before it ends.
        SmartPtr<JSON2TransportLayerAdapter> self(this);
        post2worker([self, error, closing = mContext->markClose()] { self->close(error); });
        return;
    }
    if (state() != CLOSED) {
        mSelf = this;
        mClosing = mContext->markClose();
    }
    mLower->close(error);
}

void JSON2TransportLayerAdapter::writeJson(std::shared_ptr<std::string> const& text)
{
    if (!isOwnerThread()) {
        SmartPtr<JSON2TransportLayerAdapter> self(this);
        post2worker([self, text] { self->writeJson(text); });
        return;
    }
    hx::mem::MemoryAtomList bytes;
    bytes.write(*text);
    auto count = static_cast<unsigned int>(text->size());
    mUnsentBytes += count;
    // The layer below calls this only while it lives, and it never outlives this adapter's call.
    mLower->write(bytes, [this, count](hx::ErrorID error) { onWritten(error, PRIORITY_LEVEL_0, count); });
}

void JSON2TransportLayerAdapter::onWritten(hx::ErrorID, PriorityLevel, unsigned int bytes)
{
    mBytesWritten += bytes;
    ++mTextsWritten;
    bool const wasFull = windowIsFull();
    mUnsentBytes -= std::min<size_t>(mUnsentBytes, bytes);
    if (wasFull && !windowIsFull()) {
        // Not inside the completion of the layer below.
        SmartPtr<JSON2TransportLayerAdapter> self(this);
        post2worker([self] { self->onReadable(); });
    }
}

void JSON2TransportLayerAdapter::registerReceiver(Receiver const& receiver)
{
    SmartPtr<JSON2TransportLayerAdapter> self(this);
    if (!isOwnerThread()) {
        post2worker([self, receiver] { self->registerReceiver(receiver); });
        return;
    }
    mReceiver = receiver;
    mHasReceiver = static_cast<bool>(receiver);
    // Texts queued meanwhile, and bytes that arrived, go out at once (but never inside this call).
    post2worker([self] { self->onReadable(); });
}

void JSON2TransportLayerAdapter::resetReceiver()
{
    if (!isOwnerThread()) {
        SmartPtr<JSON2TransportLayerAdapter> self(this);
        post2worker([self] { self->resetReceiver(); });
        return;
    }
    mReceiver = nullptr;
    mHasReceiver = false;
}

void JSON2TransportLayerAdapter::setDeliveryWindow(uint32_t texts)
{
    mHasWindow = texts != 0;
    if (!isOwnerThread()) {
        SmartPtr<JSON2TransportLayerAdapter> self(this);
        post2worker([self, texts] { self->setDeliveryWindow(texts); });
        return;
    }
    mWindow = texts;
}

void JSON2TransportLayerAdapter::textHandled()
{
    if (!mHasWindow)
        return;
    if (!isOwnerThread()) {
        SmartPtr<JSON2TransportLayerAdapter> self(this);
        post2worker([self] { self->textHandled(); });
        return;
    }
    bool const wasFull = windowIsFull();
    if (mUnhandled > 0)
        --mUnhandled;
    if (wasFull)
        onReadable();
}

bool JSON2TransportLayerAdapter::hasSubscriber() const
{
    return mHasReceiver;
}

uint64_t JSON2TransportLayerAdapter::stalledInTextMs() const
{
    if (!mInText)
        return 0;
    uint64_t const now = hx::time::time_ms();
    uint64_t const last = mLastBytesMs;
    return now > last ? now - last : 0;
}

void JSON2TransportLayerAdapter::resetStatistic()
{
    mContext->checkThread("JSON2TransportLayerAdapter::resetStatistic");
    mBytesWritten = 0;
    mTextsWritten = 0;
    mBytesReceived = 0;
    mTextsReceived = 0;
}

void JSON2TransportLayerAdapter::onReadable()
{
    mContext->checkThread("JSON2TransportLayerAdapter::onReadable");
    // A receiver may drop the last outside reference to this channel.
    SmartPtr<JSON2TransportLayerAdapter> self(this);
    // Under a window the next bytes are taken only once every text cut before went out: the peer
    // is then held up below instead of queueing texts here.
    if (mLower && !mOverflow && !windowIsFull() && (mWindow == 0 || mReceived.empty())) {
        readAll();
        scanForJsonMsgs();
    } else {
        // Held back by this side, not stalled by the peer.
        mLastBytesMs = hx::time::time_ms();
    }
    tryDeliverJsonMsgs();
}

void JSON2TransportLayerAdapter::readAll()
{
    mLower->readAll(&mReadBuffer);
    std::string batch;
    mReadBuffer.read(batch, mReadBuffer.size());
    if (!batch.empty())
        mLastBytesMs = hx::time::time_ms();
    mTextBuffer += batch;
}

void JSON2TransportLayerAdapter::scanForJsonMsgs()
{
    mScanner.cutAll(&mTextBuffer, &mReceived);
    if (mTextBuffer.size() > cMaxTextBytes || mScanner.tooDeep()) {
        mOverflow = true;
        mTextBuffer.clear();
        mScanner.reset();
        close(hx::sl_UnsupportedProtocol);
    }
    mInText = mScanner.inText();
}

void JSON2TransportLayerAdapter::tryDeliverJsonMsgs()
{
    // Taken from the front one by one: a receiver removed meanwhile, or a full window, leaves the
    // rest queued in order, and texts queued by a receiver call go behind them.
    while (!mReceived.empty() && mReceiver && !windowIsFull()) {
        std::shared_ptr<std::string> text = std::move(mReceived.front());
        mReceived.pop_front();
        mBytesReceived += static_cast<uint32_t>(text->size());
        ++mTextsReceived;
        if (mWindow != 0)
            ++mUnhandled;
        Receiver receiver = mReceiver;
        receiver(hx::NoError, std::move(text));
    }
    if (mEndUnreported && mReceiver && mReceived.empty()) {
        mEndUnreported = false;
        Receiver receiver = mReceiver;
        receiver(mEndError, nullptr);
    }
}

void JSON2TransportLayerAdapter::onClose(hx::ErrorID error)
{
    mContext->checkThread("JSON2TransportLayerAdapter::onClose");
    // Released last, once the closure is reported and the self-reference gone.
    ClosesUnderWay::Mark const closing = std::move(mClosing);
    SmartPtr<JSON2TransportLayerAdapter> self(this);
    if (mReceiver) {
        Receiver receiver = mReceiver;
        receiver(error, nullptr);
    } else {
        mEndUnreported = true;
        mEndError = error;
    }
    mSelf = nullptr;
}

} // namespace sl
