/*
 * Runs a one-line question and answer over the layer below before the connection opens.
 * startHandshake arms the optional timer and, on the connecting side, sends the token;
 * continueHandshake then collects the peer's line through scanLine and settles the outcome.
 * Success goes through finishHandshake, while failures and the time-out set mClosing and close the
 * connection. The timer's completion can arrive late, so it checks that the layer still exists and
 * that the handshake is still running.
 */
#include "transport/Channels/SessionTokenCheckLayer.h"

#include "FullLog.h"

#include <openssl/crypto.h>

namespace sl {

namespace {

enum class Verdict {
    Undecided,
    Accepted,
    Refused,
};

// Constant time for tokens of equal length; only the length can be told from the timing.
bool sameToken(std::string const& given, std::string const& expected)
{
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // strings.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

} // namespace

SessionTokenCheckLayer::~SessionTokenCheckLayer()
{
    disconnect_all();
}

SessionTokenCheckLayer* SessionTokenCheckLayer::create(std::string const& token)
{
    auto* layer = new SessionTokenCheckLayer();
    layer->init(token);
    return layer;
}

SessionTokenCheckLayer* SessionTokenCheckLayer::create(
    std::string const& token, boost::asio::any_io_executor const& executor, std::chrono::milliseconds timeout)
{
    SessionTokenCheckLayer* layer = create(token);
    // The executor has to be in place before startHandshake, which looks at it once to decide
    // whether a timer is made.
    layer->mExecutor = executor;
    layer->mTimeout = timeout;
    return layer;
}

void SessionTokenCheckLayer::init(std::string const& token)
{
    mToken = token;
}

bool SessionTokenCheckLayer::isInitialized() const
{
    return !mToken.empty();
}

void SessionTokenCheckLayer::startHandshake()
{
    HandshakeLayerBase::startHandshake();
    if (mExecutor) {
        mTimer = std::make_unique<boost::asio::steady_timer>(mExecutor, mTimeout);
        mTimer->async_wait([this, life = std::weak_ptr<char>(mLife)](boost::system::error_code const& error) {
            // A cancelled wait arrives with an error. One that had already expired does not, so
            // the weak pointer is tested before anything touches the layer.
            if (!error && !life.expired()) {
                onTimeOut();
            }
        });
    }
    if (is(CONNECTING)) {
        write(pack("STOKEN " + mToken + "\n"), nullptr);
    }
}

void SessionTokenCheckLayer::onTimeOut()
{
    mContext->checkThread("SessionTokenCheckLayer::onTimeOut");
    // The wait may have expired just before the handshake ended or a closure began; the outcome
    // already reached then stands.
    if (!mHandshakeInProgress || mClosing) {
        return;
    }
    HX_LOG(LogPlain) << "session-token peer gave no " << (is(CONNECTING) ? "answer" : "token") << " within "
                     << mTimeout.count() << " ms" << std::endl;
    mClosing = true;
    close(hx::sl_ConnectionRefused);
}

void SessionTokenCheckLayer::finishHandshake(hx::ErrorID result)
{
    mContext->checkThread("SessionTokenCheckLayer::finishHandshake");
    // Destroying the timer cancels its wait; without a timer this does nothing.
    mTimer.reset();
    HandshakeLayerBase::finishHandshake(result);
}

bool SessionTokenCheckLayer::scanLine()
{
    for (;;) {
        hx::mem::MemoryAtomList one;
        // A failed read is no protocol error: the bytes so far stay in mLine and the next call
        // goes on from there. After "STOK", a later "EN x\n" completes the line.
        if (read(1, &one) != hx::NoError) {
            return false;
        }
        unsigned char byte = 0;
        if (one.size() != 1 || !one.pop_front(&byte, 1) || byte == 0) {
            mProtocolError = true;
            return false;
        }
        if (byte == '\n') {
            return true;
        }
        // The line feed is handled above and does not count, so a line of exactly 4096 bytes
        // passes and one more byte fails.
        if (mLine.size() >= cMaxLineLength) {
            mProtocolError = true;
            return false;
        }
        mLine.push_back(static_cast<char>(byte));
    }
}

void SessionTokenCheckLayer::continueHandshake()
{
    mContext->checkThread("SessionTokenCheckLayer::continueHandshake");
    if (mClosing) {
        // Decided already: the closure on its way ends the handshake.
        return;
    }
    Verdict verdict = Verdict::Undecided;
    while (verdict == Verdict::Undecided && !mProtocolError && scanLine()) {
        std::string line;
        // Leaves mLine empty for the next line.
        line.swap(mLine);
        size_t blank = line.find(' ');
        // Exactly one blank is allowed, so a token must not contain one. A carriage return is not
        // stripped: "CHECK OK\r\n" yields "OK\r" and counts as malformed.
        if (blank == std::string::npos || line.find(' ', blank + 1) != std::string::npos) {
            mProtocolError = true;
            break;
        }
        std::string first = line.substr(0, blank);
        std::string second = line.substr(blank + 1);
        if (is(CONNECTING)) {
            if (first != "CHECK") {
                mProtocolError = true;
            } else if (second == "OK") {
                verdict = Verdict::Accepted;
            } else if (second == "INVALID") {
                verdict = Verdict::Refused;
            } else {
                mProtocolError = true;
            }
        } else if (is(ACCEPTING)) {
            if (first != "STOKEN") {
                mProtocolError = true;
            } else if (sameToken(second, mToken)) {
                // Written before finishHandshake runs below, so the answer goes ahead of anything
                // sent once the connection is open.
                write(pack("CHECK OK\n"), nullptr);
                verdict = Verdict::Accepted;
            } else {
                write(pack("CHECK INVALID\n"), nullptr);
                verdict = Verdict::Refused;
            }
        }
    }
    if (mProtocolError) {
        // Set before the close, so that continueHandshake and onTimeOut return at once from here
        // on.
        mClosing = true;
        close(hx::sl_UnsupportedProtocol);
    } else if (verdict == Verdict::Accepted) {
        finishHandshake(hx::NoError);
    } else if (verdict == Verdict::Refused) {
        mClosing = true;
        close(hx::sl_ConnectionRefused);
    }
}

} // namespace sl
