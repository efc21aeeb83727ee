#include "tunnel/TvxTunnelPostSocket.h"

#include "tunnel/Log.h"
#include "tunnel/ThreadCheck.h"
#include "tunnel/TvxTunnelPostBackend.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace tx {

namespace posix_time = boost::posix_time;

namespace {
bool bodyIsClose(ByteArray const& body)
{
    static std::string const cClose = "close";
    return body.size() == cClose.size() && std::equal(body.begin(), body.end(), cClose.begin());
}
} // namespace

TvxTunnelPostSocket::TvxTunnelPostSocket(TvxTunnelPostBackend& backend, uint32_t handle)
    : CallableBase(backend.context())
    , mBackend(backend)
    , mHandle(handle)
    , mPollInterval(backend.minimalPollInterval())
{
    timeNextRequest();
}

TvxTunnelPostSocket::~TvxTunnelPostSocket() = default;

void TvxTunnelPostSocket::read(int maxBytes, ReadCallback callback)
{
    TX_CHECK_THREAD(context(), "TvxTunnelPostSocket::read");
    mReadMax = maxBytes;
    mReadCallback = std::move(callback);
    TX_LOG(Debug, "Pending data during read", mRxBuffer.size());
    // No later answer comes while polling is paused on a full buffer or after the final state,
    // so bytes already here, or the final state, are answered now (the answer is posted).
    if (!mRxBuffer.empty() || mState == Closed || mState == Failed)
        answerRead();
}

void TvxTunnelPostSocket::write(ByteArrayPtr const& data, WriteCallback callback)
{
    TX_CHECK_THREAD(context(), "TvxTunnelPostSocket::write");
    if (mLastError.isError()) {
        context().post([callback, err = mLastError] { callback(err, 0); });
        return;
    }
    if (mState == Closed) {
        context().post([callback] { callback(ErrorMessage(error::TunnelClosed, "Socket is closed"), 0); });
        return;
    }
    if (data->empty()) {
        context().post([callback] { callback(ErrorMessage(), 0); });
        return;
    }
    mTxPending = data;
    mWriteCallback = std::move(callback);
    if (mState != Waiting || pollPaused())
        return;
    auto left = (mNextRequestTime - posix_time::microsec_clock::universal_time()).total_microseconds() / 1000;
    if (left > mBackend.fastSendInterval())
        overrideNextRequest();
}

void TvxTunnelPostSocket::writeEof()
{
    TX_CHECK_THREAD(context(), "TvxTunnelPostSocket::writeEof");
    if (mEofWritten)
        return;
    mEofWritten = true;
    mQuietSince = posix_time::microsec_clock::universal_time();
    TX_LOG(Info, "TVX Tunnel cannot pass the end of file on, reading on until the destination ends or is quiet");
}

void TvxTunnelPostSocket::close(CloseCallback callback)
{
    TX_CHECK_THREAD(context(), "TvxTunnelPostSocket::close");
    if (mState == Closed) {
        if (callback)
            context().post([callback] { callback(ErrorMessage()); });
        return;
    }
    mToBeClosed = true;
    mCloseCallback = std::move(callback);
    if (mState == Waiting)
        overrideNextRequest();
}

void TvxTunnelPostSocket::dumpDebug(std::ostream& out) const
{
    out << "tvxpost (state=" << int(mState) << " bufsize rx=" << mRxBuffer.size()
        << " tx=" << (mTxPending ? mTxPending->size() : 0) << " eof=" << (mEofWritten ? 1 : 0)
        << " tbc=" << (mToBeClosed ? 1 : 0) << " ival=" << mPollInterval << " tvxid=" << mHandle << ")";
}

void TvxTunnelPostSocket::timeNextRequest()
{
    mPollTimer = std::make_unique<boost::asio::deadline_timer>(context().ioService());
    mNextRequestTime = posix_time::microsec_clock::universal_time() + posix_time::milliseconds(mPollInterval);
    mPollTimer->expires_at(mNextRequestTime);
    mPollTimer->async_wait(checkCall(*this, [this](boost::system::error_code const& error) { onTimerHit(error); }));
    mState = Waiting;
}

void TvxTunnelPostSocket::onTimerHit(boost::system::error_code const& error)
{
    if (error)
        return;
    mPollTimer.reset();
    doNextRequest();
}

void TvxTunnelPostSocket::overrideNextRequest()
{
    if (mState != Waiting)
        return;
    TX_LOG(Debug, "Overriding timeout");
    mPollTimer.reset();
    doNextRequest();
}

void TvxTunnelPostSocket::doNextRequest()
{
    TX_LOG(Debug, "Doing next Request");
    HttpContext::Request request;
    if (!mToBeClosed || (mTxPending && !mTxPending->empty())) {
        TvxTunnelPostBackend::formatTransferRequest(mBackend.tunnelServer(), mHandle, request);
        if (mTxPending && !mTxPending->empty()) {
            request.body->insert(request.body->end(), mTxPending->begin(), mTxPending->end());
            mTxInFlight = int32_t(mTxPending->size());
            mTxInFlightHasData = true;
            mTxPending.reset();
        } else {
            mTxInFlight = 0;
            mTxInFlightHasData = false;
        }
        mBackend.httpContext().request(request,
            checkCall(*this, [this](HttpContext::Response const& response) { onHttpTransferResponse(response); }));
        mState = Transferring;
        return;
    }
    TvxTunnelPostBackend::formatCloseRequest(mBackend.tunnelServer(), mHandle, request);
    mBackend.httpContext().request(
        request, checkCall(*this, [this](HttpContext::Response const& response) { onHttpCloseResponse(response); }));
    mState = Closing;
}

void TvxTunnelPostSocket::fail(ErrorMessage const& error)
{
    mLastError = error;
    mState = Failed;
    mTxDone = 0;
    handleOpenCallbacks();
}

void TvxTunnelPostSocket::onHttpTransferResponse(HttpContext::Response const& response)
{
    if (response.error.isError()) {
        fail(response.error.prepend(error::TunnelHttpError, "Could not connect for transfer.cgi"));
        return;
    }
    ByteArray const& body = *response.body;
    if (response.statusCode == 200) {
        size_t received = body.size();
        // The transfer is dropped after this call: its body can be taken instead of copied.
        if (mRxBuffer.empty())
            mRxBuffer.swap(*response.body);
        else
            mRxBuffer.insert(mRxBuffer.end(), body.begin(), body.end());
        mTxDone = mTxInFlight;
        adjustPollInterval(mTxInFlightHasData || received > 0);
        closeWhenQuiet(received > 0);
        TX_LOG(Debug, "rx/tx", received, mTxDone, "interval:", mPollInterval);
        if (rxFull()) {
            // Paused: no timer until a read makes room (answerRead restarts it).
            TX_LOG(Debug, "Receive buffer full, pausing", mRxBuffer.size());
            mState = Waiting;
        } else {
            timeNextRequest();
        }
        handleOpenCallbacks();
        return;
    }
    if (response.statusCode == 500 && bodyIsClose(body)) {
        TX_LOG(Info, "Tunnelserver closed the connection");
        mState = Closed;
        mLastError = ErrorMessage(error::TunnelClosed, "Tunnel closed connection");
        mTxDone = mTxInFlight;
        handleOpenCallbacks();
        return;
    }
    if (response.statusCode == 500) {
        fail(ErrorMessage(error::TunnelProtocolError, "Tunnel sent wired 500 result"));
        return;
    }
    fail(response.error.prepend(error::TunnelHttpError, "Tunnel sent != 200" + std::to_string(response.statusCode)));
}

void TvxTunnelPostSocket::onHttpCloseResponse(HttpContext::Response const& response)
{
    if (response.error.isError()) {
        TX_LOG(Notice, "Could not connect tunnel for close");
        mLastError = response.error.prepend(error::TunnelHttpError, "Error closing, could not connect close.cgi");
    }
    TX_LOG(Debug, "Connection closed");
    mState = Closed;
    if (mCloseCallback) {
        context().post([callback = std::move(mCloseCallback)] { callback(ErrorMessage()); });
        mCloseCallback = nullptr;
    }
    handleOpenCallbacks();
}

void TvxTunnelPostSocket::handleOpenCallbacks()
{
    answerRead();
    answerWrite();
}

void TvxTunnelPostSocket::answerRead()
{
    if (!mReadCallback)
        return;
    ReadCallback callback = std::move(mReadCallback);
    mReadCallback = nullptr;
    if (mRxBuffer.empty()) {
        if (mState == Closed) {
            TX_LOG(Debug, "Notifying the user about closed state");
            context().post([callback] { callback(ErrorMessage(error::TunnelClosed, "Socket closed"), nullptr); });
        } else if (mState == Failed) {
            TX_LOG(Debug, "Notifying the user about internal error");
            context().post([callback, err = mLastError] { callback(err, nullptr); });
        } else {
            mReadCallback = std::move(callback);
        }
        return;
    }
    auto data = std::make_shared<ByteArray>();
    if (mReadMax < 0 || size_t(mReadMax) > mRxBuffer.size()) {
        data->swap(mRxBuffer);
    } else {
        data->assign(mRxBuffer.begin(), mRxBuffer.begin() + mReadMax);
        mRxBuffer.l_truncate(size_t(mReadMax));
    }
    TX_LOG(Debug, "Notifying the user about read, bytes:", data->size());
    context().post([callback, data] { callback(ErrorMessage(), data); });
    if (pollPaused() && !rxFull())
        timeNextRequest();
}

void TvxTunnelPostSocket::answerWrite()
{
    if (!mWriteCallback)
        return;
    WriteCallback callback = mWriteCallback;
    size_t done = size_t(std::max(mTxDone, 0));
    if (mTxDone >= 1)
        context().post([callback, done] { callback(ErrorMessage(), done); });
    else if (mState == Failed)
        context().post([callback, done, err = mLastError] { callback(err, done); });
    else if (mState == Closed)
        context().post([callback, done] { callback(ErrorMessage(error::TunnelClosed), done); });
    else
        return;
    mWriteCallback = nullptr;
}

void TvxTunnelPostSocket::closeWhenQuiet(bool received)
{
    if (!mEofWritten || mToBeClosed)
        return;
    auto const now = posix_time::microsec_clock::universal_time();
    if (received)
        mQuietSince = now;
    else if ((now - mQuietSince).total_milliseconds() >= halfClosedQuietMs())
        mToBeClosed = true;
}

int64_t TvxTunnelPostSocket::halfClosedQuietMs() const
{
    return mBackend.httpContext().settings().httpTimeout;
}

void TvxTunnelPostSocket::adjustPollInterval(bool traffic)
{
    if (traffic) {
        float product = float(mPollInterval) * 0.25f;
        mPollInterval
            = float(mBackend.minimalPollInterval()) > product ? mBackend.minimalPollInterval() : int32_t(product);
    } else {
        mPollInterval = std::min(mBackend.maximalPollInterval(), 2 * mPollInterval);
    }
}

} // namespace tx
