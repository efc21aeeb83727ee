#include "transport/Channels/TcpIpLayer.h"

#include "FullLog.h"
#include "time/Time.h"

#include <boost/asio/write.hpp>

#include <algorithm>

namespace sl {

namespace {

// Marks the layers above as handling received bytes for a scope, however it ends: a handler's
// exception is caught by the I/O loop, which goes on, and later writes must start sends again.
class HandlingReceiveScope {
public:
    explicit HandlingReceiveScope(bool& handling)
        : mHandling(handling)
    {
        mHandling = true;
    }
    HandlingReceiveScope(HandlingReceiveScope const&) = delete;
    HandlingReceiveScope& operator=(HandlingReceiveScope const&) = delete;
    ~HandlingReceiveScope() { mHandling = false; }

private:
    bool& mHandling;
};

} // namespace

TcpIpLayer::TcpIpLayer(boost::asio::ip::tcp::socket* const& socket)
    : mSocket(socket)
    , mShared(std::make_shared<Shared>())
{
}

TcpIpLayer::~TcpIpLayer()
{
    mContext->checkThread("TcpIpLayer::~TcpIpLayer");
    if (state() != CLOSED) {
        HX_LOG(LogError) << "destroy an OPEN TcpIpLayer " << std::endl;
    }
    disconnect_all();
    set(DESTROYED);
    tryCloseSocket();
}

void TcpIpLayer::accept(SuccessCallback const& success, FailureCallback const& failure)
{
    start(success, failure);
}

void TcpIpLayer::connect(SuccessCallback const& success, FailureCallback const& failure)
{
    start(success, failure);
}

void TcpIpLayer::start(SuccessCallback const& success, FailureCallback const&)
{
    mContext->checkThread("TcpIpLayer::start");
    // A small frame (a key press, an acknowledgement) leaves at once instead of waiting for the
    // peer's delayed acknowledgement of the segment before it.
    boost::system::error_code error;
    mSocket->set_option(boost::asio::ip::tcp::no_delay(true), error);
    if (error) {
        HX_LOG(LogWarning) << "TcpIpLayer sends small frames late: no TCP_NODELAY (" << error.message() << ")"
                           << std::endl;
    }
    // The send at the end of a receive's handling is tried at once and must not block.
    mSocket->non_blocking(true, error);
    if (error) {
        HX_LOG(LogWarning) << "TcpIpLayer answers through the I/O loop: no non-blocking mode (" << error.message()
                           << ")" << std::endl;
    }
    set(CONNECTED);
    if (success) {
        post2worker(success);
    }
    readSome();
}

void TcpIpLayer::close(hx::ErrorID reason)
{
    mContext->checkThread("TcpIpLayer::close");
    // Recorded at once: the peer's end of stream may come in before the posted closure runs, and
    // the reason asked for first is the one to report.
    if (state() != CLOSED) {
        hx::merge(&mCloseError, reason);
    }
    hx::delegate::signal1<hx::ErrorID> once;
    once.connect(this, &TcpIpLayer::closeAfterOutput);
    // Posted through a slot of this layer, so the task does nothing once the layer is gone.
    mContext->post([once, reason] { once(reason); });
}

void TcpIpLayer::closeAfterOutput(hx::ErrorID reason)
{
    mContext->checkThread("TcpIpLayer::closeAfterOutput");
    if (mCloseOutputLeft > 0) {
        // Already waiting for the output; the reason asked for first was recorded by close.
        return;
    }
    if (state() != CONNECTED || mOutput.empty()) {
        onClose(reason);
        return;
    }
    mCloseOutputLeft = mOutput.size();
    set(CLOSING);
    mCloseOutputTimer = std::make_unique<boost::asio::steady_timer>(mSocket->get_executor(), cCloseOutputWait);
    std::shared_ptr<Shared> shared = mShared;
    mCloseOutputTimer->async_wait([this, shared](boost::system::error_code const& error) {
        if (!error && shared->mState == CLOSING) {
            onOutputWaitOver();
        }
    });
    if (!mWriteInProgress) {
        writeSome();
    }
}

void TcpIpLayer::onOutputWaitOver()
{
    mContext->checkThread("TcpIpLayer::onOutputWaitOver");
    if (mCloseOutputLeft == 0) {
        return;
    }
    uint64_t dropped = 0;
    for (size_t i = 0; i < mCloseOutputLeft; ++i) {
        dropped += mOutput[i].mData.size();
    }
    HX_LOG(LogError) << "TcpIpLayer closes with " << dropped << " bytes of output unsent: the peer took no more within "
                     << cCloseOutputWait.count() << " ms" << std::endl;
    finishOutput();
}

void TcpIpLayer::finishOutput()
{
    mCloseOutputLeft = 0;
    mCloseOutputTimer.reset();
    onClose(mCloseError);
}

hx::ErrorID TcpIpLayer::read(size_t count, hx::mem::MemoryAtomList* out)
{
    mContext->checkThread("TcpIpLayer::read");
    if (count > mReceived.size()) {
        return state() == CONNECTED ? hx::sl_WrongState : hx::hx_CouldNotReadFile;
    }
    mReceived.pop_front(*out, static_cast<uint32_t>(count));
    if (mPeerEnded && count > 0) {
        waitAfterPeerEnd();
    }
    receiveWhileRoom();
    return hx::NoError;
}

hx::ErrorID TcpIpLayer::readAll(hx::mem::MemoryAtomList* out)
{
    mContext->checkThread("TcpIpLayer::readAll");
    if (mPeerEnded && mReceived.size() > 0) {
        waitAfterPeerEnd();
    }
    mReceived.pop_front(*out, mReceived.size());
    receiveWhileRoom();
    return hx::NoError;
}

void TcpIpLayer::write(hx::mem::MemoryAtomList const& data, FailureCallback const& written)
{
    mContext->checkThread("TcpIpLayer::write");
    if (mOutputOverflow) {
        return;
    }
    if (uint64_t const held = mBytesScheduled - mBytesSent; held + data.size() > cMaxOutputBytes) {
        HX_LOG(LogError) << "TcpIpLayer closes with " << held << " bytes of output unsent: the peer took no more"
                         << " and " << data.size() << " more would pass the bound of " << cMaxOutputBytes << std::endl;
        mOutputOverflow = true;
        // The send in progress has its bytes copied; its completion then takes nothing off the queue.
        mOutput.clear();
        mWriteBatch = 0;
        mCloseOutputLeft = 0;
        close(hx::sl_InsufficientRessources);
        return;
    }
    if (mPeerEnded) {
        waitAfterPeerEnd();
    }
    mOutput.push_back(OutputElement { data, written });
    mBytesScheduled += data.size();
    if (state() == CONNECTED && !mWriteInProgress && !mHandlingReceive) {
        writeSome();
    }
}

void TcpIpLayer::logProfile()
{
    mContext->checkThread("TcpIpLayer::logProfile");
    uint64_t now = hx::time::time_ms();
    auto elapsed = static_cast<int32_t>(now - mLastProfileTimeMs);
    if (elapsed == 0) {
        elapsed = 1;
    }
    auto rate = static_cast<unsigned>((mBytesSent - mLastProfileSent) / static_cast<uint32_t>(elapsed));
    hx::FullLog(LogProfile).stream() << "TcpIpLayer scheduled: " << mBytesScheduled << ", sent: " << mBytesSent
                                     << ", rd: " << mBytesRead << ", " << rate << "kByte/s" << std::endl;
    mLastProfileTimeMs = hx::time::time_ms();
    mLastProfileSent = mBytesSent;
}

State TcpIpLayer::state() const
{
    return mShared->mState;
}

void TcpIpLayer::onReadable()
{
    mContext->checkThread("TcpIpLayer::onReadable");
    if (state() == CONNECTED && mUpper) {
        mUpper->onReadable();
    }
}

void TcpIpLayer::onClose(hx::ErrorID reason)
{
    mContext->checkThread("TcpIpLayer::onClose");
    HX_LOG(LogProfile) << "onClose - " << reason << std::endl;
    if (state() == CLOSED) {
        HX_LOG(LogProfile) << "is already closed" << std::endl;
        return;
    }
    hx::merge(&mCloseError, reason);
    mCloseOutputLeft = 0;
    mCloseOutputTimer.reset();
    mPeerEndTimer.reset();
    tryCloseSocket();
    if (mReadInProgress) {
        set(CLOSING);
        return;
    }
    set(CLOSED);
    if (mUpper) {
        mUpper->onClose(mCloseError);
    }
}

void TcpIpLayer::set(State state)
{
    mShared->mState = state;
    HX_LOG(LogProfile) << "set state to " << state << std::endl;
}

bool TcpIpLayer::checkState(State expected, FailureCallback const& failure)
{
    if (state() == expected) {
        return true;
    }
    if (failure) {
        post2worker([failure] { failure(hx::sl_WrongState); });
    }
    return false;
}

void TcpIpLayer::readSome()
{
    mReadInProgress = true;
    std::shared_ptr<Shared> shared = mShared;
    mSocket->async_receive(boost::asio::buffer(shared->mReadBuffer, sizeof shared->mReadBuffer),
        [this, shared](
            boost::system::error_code const& error, size_t bytes) { invoke_handle_read(error, bytes, this, shared); });
}

void TcpIpLayer::invoke_handle_read(
    boost::system::error_code const& error, size_t bytes, TcpIpLayer* layer, std::shared_ptr<Shared> const& shared)
{
    if (shared->mState == CLOSED || shared->mState == DESTROYED) {
        return;
    }
    layer->handle_read(error, bytes);
}

void TcpIpLayer::handle_read(boost::system::error_code const& error, size_t bytes)
{
    mContext->checkThread("TcpIpLayer::handle_read");
    mReadInProgress = false;
    if (mCloseOutputLeft > 0) {
        // Nobody reads any more, but unread bytes would make the close reset the connection. The
        // peer's end of stream still lets the output go out.
        if (!error) {
            readSome();
        }
        return;
    }
    if (error == boost::asio::error::eof && mAnswersAfterPeerEnd && state() == CONNECTED) {
        mPeerEnded = true;
        waitAfterPeerEnd();
        return;
    }
    // While closing, the receive that comes back ends the closure even when it still carried bytes
    // (it may have completed just before the socket was closed).
    if (error || state() == CLOSING) {
        onClose(hx::sl_ConnectionClosed);
        return;
    }
    if (bytes != 0) {
        mReceived.push_back(mShared->mReadBuffer, static_cast<uint32_t>(bytes));
        mBytesRead += bytes;
    }
    // Hold the stack: the layers above may drop their last reference while reading.
    SmartPtr<TcpIpLayer> self(this);
    // What the layers above write while they handle these bytes (an acknowledgement, then the
    // answer to the call it acknowledges) leaves together in one send after they are done.
    {
        HandlingReceiveScope handling(mHandlingReceive);
        onReadable();
    }
    if (state() == CONNECTED && !mWriteInProgress && !mOutput.empty()) {
        sendAtOnce();
    }
    receiveWhileRoom();
}

void TcpIpLayer::receiveWhileRoom()
{
    if (state() == CONNECTED && mCloseOutputLeft == 0 && !mPeerEnded && !mReadInProgress
        && (!mHoldsBackForAbove || mReceived.size() < cMaxHeldBytes)) {
        readSome();
    }
}

void TcpIpLayer::waitAfterPeerEnd()
{
    mPeerEndTimer = std::make_unique<boost::asio::steady_timer>(mSocket->get_executor(), cPeerEndWait);
    std::shared_ptr<Shared> shared = mShared;
    mPeerEndTimer->async_wait([this, shared](boost::system::error_code const& error) {
        if (!error && shared->mState == CONNECTED) {
            closeAfterOutput(hx::sl_ConnectionClosed);
        }
    });
}

void TcpIpLayer::sendAtOnce()
{
    if (!mSocket->non_blocking()) {
        writeSome();
        return;
    }
    mWriteInProgress = true;
    uint32_t const n = fillWriteBuffer();
    // The answer to what was just received mostly fits the socket's buffer: its completion runs
    // here instead of in a later turn of the I/O loop, which would first poll the loop again.
    boost::system::error_code error;
    size_t const sent = mSocket->send(boost::asio::buffer(mShared->mWriteBuffer, n), 0, error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again) {
        error.clear();
    }
    if (error || sent == n) {
        handle_write(error, sent);
        return;
    }
    std::shared_ptr<Shared> shared = mShared;
    boost::asio::async_write(*mSocket, boost::asio::buffer(shared->mWriteBuffer + sent, n - sent),
        [this, shared, sent](boost::system::error_code const& error, size_t bytes) {
            invoke_handle_write(error, sent + bytes, this, shared);
        });
}

uint32_t TcpIpLayer::fillWriteBuffer()
{
    // Every buffer queued while the last write was out leaves in this one send, as far as the
    // write buffer takes them; while closing, only those queued before the close.
    size_t const queued = mCloseOutputLeft > 0 ? mCloseOutputLeft : mOutput.size();
    uint32_t n = 0;
    mWriteBatch = 0;
    while (mWriteBatch < queued && n < sizeof mShared->mWriteBuffer) {
        hx::mem::MemoryAtomList const& data = mOutput[mWriteBatch].mData;
        uint32_t const part = std::min<uint32_t>(sizeof mShared->mWriteBuffer - n, data.size());
        data.copy_front(mShared->mWriteBuffer + n, part);
        n += part;
        ++mWriteBatch;
    }
    return n;
}

void TcpIpLayer::writeSome()
{
    mWriteInProgress = true;
    uint32_t const n = fillWriteBuffer();
    std::shared_ptr<Shared> shared = mShared;
    boost::asio::async_write(*mSocket, boost::asio::buffer(shared->mWriteBuffer, n),
        [this, shared](
            boost::system::error_code const& error, size_t bytes) { invoke_handle_write(error, bytes, this, shared); });
}

void TcpIpLayer::invoke_handle_write(
    boost::system::error_code const& error, size_t bytes, TcpIpLayer* layer, std::shared_ptr<Shared> const& shared)
{
    if (shared->mState == CLOSED || shared->mState == DESTROYED) {
        return;
    }
    layer->handle_write(error, bytes);
}

void TcpIpLayer::handle_write(boost::system::error_code const& error, size_t bytes)
{
    mContext->checkThread("TcpIpLayer::handle_write");
    if (error) {
        mWriteInProgress = false;
        onClose(hx::sl_ConnectionClosed);
        return;
    }
    mBytesSent += bytes;
    SmartPtr<TcpIpLayer> self(this);
    // Still marked as writing while the completions run: what they write waits for the next
    // send instead of starting one over buffers this loop is still taking off the queue.
    for (size_t done = 0; done < mWriteBatch; ++done) {
        OutputElement& front = mOutput.front();
        uint32_t const part = static_cast<uint32_t>(std::min<size_t>(bytes, front.mData.size()));
        front.mData.pop_front(part);
        bytes -= part;
        if (!front.mData.empty()) {
            break;
        }
        FailureCallback written = std::move(front.mWritten);
        mOutput.pop_front();
        bool const lastBeforeClose = mCloseOutputLeft > 0 && --mCloseOutputLeft == 0;
        if (written) {
            written(hx::NoError);
        }
        if (lastBeforeClose) {
            mWriteInProgress = false;
            finishOutput();
            return;
        }
    }
    mWriteInProgress = false;
    if (state() == CONNECTED || mCloseOutputLeft > 0) {
        if (!mOutput.empty()) {
            writeSome();
        }
    }
}

void TcpIpLayer::tryCloseSocket()
{
    if (!mSocket || !mSocket->is_open()) {
        return;
    }
    boost::system::error_code ignored;
    mSocket->cancel(ignored);
    // The end of the stream goes after every byte sent: the peer reads them all.
    mSocket->shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    mSocket->close(ignored);
}

} // namespace sl
