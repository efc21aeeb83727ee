/*
 * Two loops that restart themselves do the work: receiveWhileRoom, readSome and onRead fill
 * mReceived, while write, writeFront and onWritten drain mOutput. They are coupled, since reading
 * also stops on a large output backlog and onWritten therefore tries to resume it. Handlers
 * capture the shared block beside the bare layer pointer and use that pointer only if the state in
 * the block permits it. A requested close and a socket failure both end in onClose, which lets an
 * outstanding receive finish before it reports upwards.
 */
#include "transport/Channels/UnixSocketLayer.h"

#include "FullLog.h"

#include <boost/asio/write.hpp>

namespace sl {

UnixSocketLayer::UnixSocketLayer(std::unique_ptr<boost::asio::local::stream_protocol::socket> socket)
    : mSocket(std::move(socket))
    , mShared(std::make_shared<Shared>())
{
}

UnixSocketLayer::~UnixSocketLayer()
{
    // Off the transport thread a completion could still run on the freed layer.
    mContext->checkThread("UnixSocketLayer::~UnixSocketLayer");
    // Handlers still pending keep the shared block alive, read DESTROYED there and return without
    // touching the freed layer.
    mShared->mState = DESTROYED;
    closeSocket();
}

void UnixSocketLayer::accept(SuccessCallback const& success, FailureCallback const&)
{
    mAccepted = true;
    start(success);
}

void UnixSocketLayer::connect(SuccessCallback const& success, FailureCallback const&)
{
    start(success);
}

void UnixSocketLayer::start(SuccessCallback const& success)
{
    mContext->checkThread("UnixSocketLayer::start");
    mShared->mState = CONNECTED;
    if (success)
        post2worker(success);
    receiveWhileRoom();
}

void UnixSocketLayer::close(hx::ErrorID reason)
{
    mContext->checkThread("UnixSocketLayer::close");
    // Recorded before the posted step runs, so a socket failure arriving in between is merged
    // after the reason given here.
    if (state() != CLOSED)
        hx::merge(&mCloseError, reason);
    std::shared_ptr<Shared> shared = mShared;
    mContext->post([this, shared, reason] {
        if (shared->mState != DESTROYED)
            closeAfterOutput(reason);
    });
}

void UnixSocketLayer::closeAfterOutput(hx::ErrorID reason)
{
    if (mClosing)
        return;
    // The buffer being sent stays at the front of mOutput until onWritten pops it, so an empty
    // queue means nothing is in flight either.
    if (state() != CONNECTED || mOutput.empty()) {
        onClose(reason);
        return;
    }
    mClosing = true;
    mCloseOutputTimer = std::make_unique<boost::asio::steady_timer>(mSocket->get_executor(), cCloseOutputWait);
    std::shared_ptr<Shared> shared = mShared;
    mCloseOutputTimer->async_wait([this, shared](boost::system::error_code const& error) {
        // Resetting the timer completes the wait with an error; the other two checks catch an
        // expiry that was already queued when the closure came.
        if (error || shared->mState != CONNECTED || !mClosing)
            return;
        HX_LOG(LogError) << "UnixSocketLayer closes with " << mOutput.size()
                         << " buffers unsent: the peer took no more within " << cCloseOutputWait.count() << " ms"
                         << std::endl;
        onClose(mCloseError);
    });
}

hx::ErrorID UnixSocketLayer::read(size_t count, hx::mem::MemoryAtomList* out)
{
    mContext->checkThread("UnixSocketLayer::read");
    // All or nothing: with 10 bytes held, a read of 12 takes none and the 10 stay buffered.
    if (count > mReceived.size())
        return state() == CONNECTED ? hx::sl_WrongState : hx::hx_CouldNotReadFile;
    mReceived.pop_front(*out, static_cast<uint32_t>(count));
    if (mPeerEnded && count > 0)
        waitAfterPeerEnd();
    receiveWhileRoom();
    return hx::NoError;
}

hx::ErrorID UnixSocketLayer::readAll(hx::mem::MemoryAtomList* out)
{
    mContext->checkThread("UnixSocketLayer::readAll");
    // Tested before the pop below empties mReceived, because only a call that really takes bytes
    // may extend the wait.
    if (mPeerEnded && !mReceived.empty())
        waitAfterPeerEnd();
    mReceived.pop_front(*out, mReceived.size());
    receiveWhileRoom();
    return hx::NoError;
}

void UnixSocketLayer::write(hx::mem::MemoryAtomList const& data, FailureCallback const& written)
{
    mContext->checkThread("UnixSocketLayer::write");
    if (mClosing)
        return;
    mOutput.push_back(Output { data, written });
    mOutputBytes += data.size();
    // With a write running, onWritten picks this buffer up later. A second async_write could mix
    // the bytes of both and would overwrite mWriting while it is in use.
    if (state() == CONNECTED && !mWriteInProgress)
        writeFront();
}

State UnixSocketLayer::state() const
{
    return mShared->mState;
}

void UnixSocketLayer::onReadable()
{
    mContext->checkThread("UnixSocketLayer::onReadable");
    if (state() == CONNECTED && mUpper)
        mUpper->onReadable();
}

void UnixSocketLayer::onClose(hx::ErrorID reason)
{
    mContext->checkThread("UnixSocketLayer::onClose");
    if (state() == CLOSED)
        return;
    hx::merge(&mCloseError, reason);
    // Must be cleared before the cancelled receive completes: onRead returns early while mClosing
    // is set, and CLOSED would then never be reached.
    mClosing = false;
    mCloseOutputTimer.reset();
    mPeerEndTimer.reset();
    closeSocket();
    // Closing the socket makes the receive complete; onRead then calls back here with
    // mReadInProgress false, and that second pass reports the closure.
    if (mReadInProgress) {
        mShared->mState = CLOSING;
        return;
    }
    // Set before the call upwards, so a nested onClose returns at the check above.
    mShared->mState = CLOSED;
    if (mUpper)
        mUpper->onClose(mCloseError);
}

void UnixSocketLayer::receiveWhileRoom()
{
    // The bound is tested before a receive, not after it: with 65535 bytes held one more starts
    // and may bring 16384, so mReceived can reach 81919.
    if (state() == CONNECTED && !mClosing && !mPeerEnded && !mReadInProgress && mReceived.size() < cMaxHeldBytes
        && mOutputBytes < cMaxHeldBytes)
        readSome();
}

void UnixSocketLayer::readSome()
{
    mReadInProgress = true;
    std::shared_ptr<Shared> shared = mShared;
    mSocket->async_receive(boost::asio::buffer(shared->mReadBuffer, sizeof shared->mReadBuffer),
        [this, shared](boost::system::error_code const& error, size_t bytes) {
            // CLOSING passes here, unlike in the write handler, because onClose depends on this
            // completion to finish the closure.
            if (shared->mState != CLOSED && shared->mState != DESTROYED)
                onRead(error, bytes);
        });
}

void UnixSocketLayer::onRead(boost::system::error_code const& error, size_t bytes)
{
    mReadInProgress = false;
    // Bytes arriving during the close are dropped, and an error only stops the draining; onWritten
    // or the close timer ends the connection.
    if (mClosing) {
        // Unread bytes would turn the close into a reset; the queued output still goes out.
        if (!error)
            readSome();
        return;
    }
    if (error == boost::asio::error::eof && mAccepted && state() == CONNECTED) {
        mPeerEnded = true;
        waitAfterPeerEnd();
        return;
    }
    if (error || state() == CLOSING) {
        onClose(hx::sl_ConnectionClosed);
        return;
    }
    mReceived.push_back(mShared->mReadBuffer, static_cast<uint32_t>(bytes));
    // Hold the stack: the layers above may drop their last reference while reading.
    SmartPtr<UnixSocketLayer> self(this);
    onReadable();
    receiveWhileRoom();
}

void UnixSocketLayer::writeFront()
{
    mWriteInProgress = true;
    hx::mem::MemoryAtomList const& data = mOutput.front().mData;
    // The pieces are copied into one contiguous block owned by the shared state, which stays valid
    // for the running write even if the layer is destroyed.
    mShared->mWriting.resize(data.size());
    data.copy_front(mShared->mWriting.data(), data.size());
    std::shared_ptr<Shared> shared = mShared;
    boost::asio::async_write(*mSocket, boost::asio::buffer(shared->mWriting),
        [this, shared](boost::system::error_code const& error, size_t) {
            if (shared->mState == CONNECTED)
                onWritten(error);
        });
}

void UnixSocketLayer::onWritten(boost::system::error_code const& error)
{
    if (error) {
        mWriteInProgress = false;
        onClose(hx::sl_ConnectionClosed);
        return;
    }
    SmartPtr<UnixSocketLayer> self(this);
    // Taken out and popped before it is called, so the queue and mOutputBytes are already correct
    // if the completion writes or closes.
    FailureCallback written = std::move(mOutput.front().mWritten);
    mOutputBytes -= mOutput.front().mData.size();
    mOutput.pop_front();
    if (mPeerEnded)
        waitAfterPeerEnd();
    // Still marked as writing: what the completion writes is queued, not sent twice.
    if (written)
        written(hx::NoError);
    mWriteInProgress = false;
    // The completion may have closed the layer; the socket must not be used then.
    if (state() != CONNECTED)
        return;
    if (!mOutput.empty())
        writeFront();
    else if (mClosing)
        onClose(mCloseError);
    receiveWhileRoom();
}

void UnixSocketLayer::waitAfterPeerEnd()
{
    // Replacing the timer cancels the previous wait, whose handler then sees an error and does
    // nothing.
    mPeerEndTimer = std::make_unique<boost::asio::steady_timer>(mSocket->get_executor(), cPeerEndWait);
    std::shared_ptr<Shared> shared = mShared;
    mPeerEndTimer->async_wait([this, shared](boost::system::error_code const& error) {
        if (!error && shared->mState == CONNECTED)
            onClose(hx::sl_ConnectionClosed);
    });
}

void UnixSocketLayer::closeSocket()
{
    // Reached again from the destructor after a normal closure, when the socket is no longer open.
    if (!mSocket || !mSocket->is_open())
        return;
    boost::system::error_code ignored;
    mSocket->cancel(ignored);
    // The end of the stream goes after every byte sent: the peer reads them all.
    mSocket->shutdown(boost::asio::local::stream_protocol::socket::shutdown_send, ignored);
    mSocket->close(ignored);
}

} // namespace sl
