// One connection carried through the HTTP POST tunnel. It holds no connection of its own: it polls
// the tunnel server with one "/transfer.cgi" request at a time, each carrying the bytes written
// since the last one and answered with the bytes the destination sent. The interval adapts to the
// traffic (minimal to maximal poll interval); a write leaves at once when the next poll is further
// away than the fast-send interval. Received bytes wait in a buffer bounded by cRxBufferLimit:
// while it is full, polling stops until a read takes bytes out.
// States: Created -> Waiting <-> Transferring -> Closed or Failed; Waiting -> Closing -> Closed.
// Closed and Failed are final. The tunnel server takes no half-close: after writeEof the bytes
// still pending go out and polling goes on, so that the destination's answer to them arrives, until
// the destination ends or sends nothing for halfClosedQuietMs(); then the connection is closed. The
// destination itself never sees the end of file.
// Created by TvxTunnelPostBackend, owned through shared pointers, must not outlive its backend.
// Runs on the event loop thread; callbacks to the user are always posted, never called inline.
#pragma once

#include "tunnel/ByteArray.h"
#include "tunnel/Context.h"
#include "tunnel/HttpContext.h"
#include "tunnel/Socket.h"

#include <boost/asio/deadline_timer.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <memory>

namespace tx {

class TvxTunnelPostBackend;

class TvxTunnelPostSocket : public Socket, public CallableBase {
public:
    enum State : int32_t { Created = 0, Waiting = 1, Transferring = 2, Closing = 3, Closed = 4, Failed = 5 };

    static constexpr size_t cRxBufferLimit = 1024 * 1024;

    TvxTunnelPostSocket(TvxTunnelPostBackend& backend, uint32_t handle);
    ~TvxTunnelPostSocket() override;

    void read(int maxBytes, ReadCallback callback) override;
    void write(ByteArrayPtr const& data, WriteCallback callback) override;
    void writeEof() override;
    void close(CloseCallback callback) override;
    void dumpDebug(std::ostream& out) const override;

    State state() const { return mState; }
    int pollInterval() const { return mPollInterval; }
    size_t bufferedBytes() const { return mRxBuffer.size(); }
    ErrorMessage const& lastError() const { return mLastError; }

private:
    void timeNextRequest();
    void onTimerHit(boost::system::error_code const& error);
    void overrideNextRequest();
    void doNextRequest();
    void onHttpTransferResponse(HttpContext::Response const& response);
    void onHttpCloseResponse(HttpContext::Response const& response);
    void handleOpenCallbacks();
    void answerRead();
    void answerWrite();
    void adjustPollInterval(bool traffic);
    // After our end of file: closes once the destination has been quiet for halfClosedQuietMs().
    void closeWhenQuiet(bool received);
    // The HTTP time-out, the time one request may take to be answered: a destination quiet for
    // longer after our end of file is not answering what we sent.
    int64_t halfClosedQuietMs() const;
    bool rxFull() const { return mRxBuffer.size() >= cRxBufferLimit; }
    bool pollPaused() const { return mState == Waiting && !mPollTimer; }
    void fail(ErrorMessage const& error);

    TvxTunnelPostBackend& mBackend;
    uint32_t mHandle;
    int32_t mReadMax = -1;
    ReadCallback mReadCallback;
    CloseCallback mCloseCallback;
    WriteCallback mWriteCallback;
    int32_t mTxInFlight = 0;
    int32_t mTxDone = 0;
    int32_t mPollInterval;
    bool mTxInFlightHasData = false;
    std::unique_ptr<boost::asio::deadline_timer> mPollTimer;
    boost::posix_time::ptime mNextRequestTime;
    ErrorMessage mLastError;
    bool mEofWritten = false;
    // Since when nothing came after our end of file.
    boost::posix_time::ptime mQuietSince;
    bool mToBeClosed = false;
    ByteArrayPtr mTxPending;
    ByteArray mRxBuffer;
    State mState = Created;
};

} // namespace tx
