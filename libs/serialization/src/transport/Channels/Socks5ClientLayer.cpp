/*
 * Asks a SOCKS5 proxy to connect to the target before the layers above may use the connection.
 * mSubState names the reply that is due: first the choice of method, then, if the proxy wants
 * them, the result of the credentials, and last the answer to the connect request.
 * continueHandshake reads each reply at its exact length and hands it to the matching parse
 * method, which sends the next request and moves the sub-state on. One timer, if there is an
 * executor, covers the whole exchange.
 */
#include "transport/Channels/Socks5ClientLayer.h"

#include "FullLog.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>

namespace sl {

namespace {

void appendCut(hx::mem::MemoryAtomList& out, std::string const& text)
{
    // The length goes out as a single byte, so longer text is cut: 300 bytes are sent as 255.
    // Empty text becomes a lone zero byte.
    auto length = static_cast<uint8_t>(std::min<size_t>(text.size(), 255));
    out.push_back(&length, 1);
    out.push_back(text.data(), length);
}

} // namespace

Socks5ClientLayer::~Socks5ClientLayer()
{
    disconnect_all();
}

Socks5ClientLayer* Socks5ClientLayer::create(Url const& target, std::string const& user, std::string const& password)
{
    auto* layer = new Socks5ClientLayer();
    layer->init(target, user, password);
    return layer;
}

Socks5ClientLayer* Socks5ClientLayer::create(Url const& target, std::string const& user, std::string const& password,
    boost::asio::any_io_executor const& executor, std::chrono::milliseconds timeout)
{
    Socks5ClientLayer* layer = create(target, user, password);
    layer->mExecutor = executor;
    layer->mTimeout = timeout;
    return layer;
}

void Socks5ClientLayer::init(Url const& target, std::string const& user, std::string const& password)
{
    mTargetHost = target.server();
    mTargetPort = target.getPortAsInt();
    mUser = user;
    mPassword = password;
    mSubState = SOCKS_IDLE;
}

bool Socks5ClientLayer::isInitialized() const
{
    return !mTargetHost.empty() && mTargetPort != 0;
}

unsigned Socks5ClientLayer::getExpectedLen() const
{
    // These lengths must match the replies exactly: reading more would take bytes that belong to
    // the layers above. The 10 bytes are 4 of header, 4 of IPv4 address and 2 of port. Zero means
    // that no reply is due.
    switch (mSubState) {
    case SOCKS_WAIT_METHOD:
    case SOCKS_WAIT_AUTH:
        return 2;
    case SOCKS_WAIT_CONNECT:
        return 10;
    default:
        return 0;
    }
}

hx::mem::MemoryAtomList Socks5ClientLayer::createAuthMethodsMessage() const
{
    static constexpr uint8_t cNoAuthOnly[] = { 0x05, 0x01, 0x00 };
    static constexpr uint8_t cBoth[] = { 0x05, 0x02, 0x00, 0x02 };
    hx::mem::MemoryAtomList list;
    // The second byte counts the methods that follow. Credentials are offered only when there is a
    // user name.
    if (mUser.empty()) {
        list.push_back(cNoAuthOnly, sizeof cNoAuthOnly);
    } else {
        list.push_back(cBoth, sizeof cBoth);
    }
    return list;
}

hx::mem::MemoryAtomList Socks5ClientLayer::createAuthCredentialsMessage() const
{
    hx::mem::MemoryAtomList list;
    uint8_t version = 0x01;
    list.push_back(&version, 1);
    appendCut(list, mUser);
    appendCut(list, mPassword);
    return list;
}

bool Socks5ClientLayer::createConnectMessage(hx::mem::MemoryAtomList& out) const
{
    in_addr address {};
    // Accepts a dotted IPv4 address only. A host name is not resolved here: it makes the request
    // fail, and the handshake then ends with sl_UnsupportedProtocol.
    if (inet_pton(AF_INET, mTargetHost.c_str(), &address) != 1) {
        return false;
    }
    uint8_t message[10] = { 0x05, 0x01, 0x00, 0x01 };
    // inet_pton delivers the address in network order already, so its bytes are copied as they
    // lie.
    std::copy_n(reinterpret_cast<uint8_t const*>(&address.s_addr), 4, message + 4);
    // The port goes high byte first: 1080 is sent as 4, 56.
    message[8] = static_cast<uint8_t>((mTargetPort >> 8) & 0xFF);
    message[9] = static_cast<uint8_t>(mTargetPort & 0xFF);
    out.push_back(message, sizeof message);
    return true;
}

void Socks5ClientLayer::startHandshake()
{
    HandshakeLayerBase::startHandshake();
    if (mExecutor) {
        mTimer = std::make_unique<boost::asio::steady_timer>(mExecutor, mTimeout);
        mTimer->async_wait([this, life = std::weak_ptr<char>(mLife)](boost::system::error_code const& error) {
            // The weak pointer is tested before the layer is touched, as an expired wait may still
            // be queued when the layer is destroyed.
            if (!error && !life.expired()) {
                onTimeOut();
            }
        });
    }
    // Sent whether or not a timer exists. The sub-state set next makes continueHandshake expect
    // the two-byte method reply.
    write(createAuthMethodsMessage(), nullptr);
    mSubState = SOCKS_WAIT_METHOD;
}

void Socks5ClientLayer::onTimeOut()
{
    mContext->checkThread("Socks5ClientLayer::onTimeOut");
    // An expiry that was queued before the handshake ended, or before a closure began, must not
    // close the connection again.
    if (!mHandshakeInProgress || mClosing) {
        return;
    }
    HX_LOG(LogPlain) << "SOCKS5 proxy gave no answer within " << mTimeout.count() << " ms, sub-state " << mSubState
                     << std::endl;
    mClosing = true;
    close(hx::sl_ConnectionRefused);
}

void Socks5ClientLayer::finishHandshake(hx::ErrorID result)
{
    mContext->checkThread("Socks5ClientLayer::finishHandshake");
    // Cancels the pending wait, so that the time-out does not outlast the handshake.
    mTimer.reset();
    HandshakeLayerBase::finishHandshake(result);
}

bool Socks5ClientLayer::sendConnect()
{
    hx::mem::MemoryAtomList request;
    // On failure nothing is written and the sub-state stays; the caller's false result then ends
    // the handshake.
    if (!createConnectMessage(request)) {
        return false;
    }
    write(request, nullptr);
    mSubState = SOCKS_WAIT_CONNECT;
    return true;
}

bool Socks5ClientLayer::parseAuthMethodReply(hx::mem::MemoryAtomList& list)
{
    uint8_t reply[2] = {};
    if (!list.pop_front(reply, 2) || reply[0] != 0x05) {
        return false;
    }
    // The proxy picks the method: 2 asks for the credentials, 0 goes straight to the connect
    // request. Any other choice fails the handshake.
    if (reply[1] == 0x02) {
        write(createAuthCredentialsMessage(), nullptr);
        mSubState = SOCKS_WAIT_AUTH;
        return true;
    }
    if (reply[1] == 0x00) {
        return sendConnect();
    }
    return false;
}

bool Socks5ClientLayer::parseAuthReply(hx::mem::MemoryAtomList& list)
{
    uint8_t reply[2] = {};
    // A non-zero status means the credentials were turned down. That sets mFailed in
    // continueHandshake, so it is reported as sl_UnsupportedProtocol and not as a refused
    // connection.
    if (!list.pop_front(reply, 2) || reply[0] != 0x01 || reply[1] != 0x00) {
        return false;
    }
    return sendConnect();
}

bool Socks5ClientLayer::parseConnectReply(hx::mem::MemoryAtomList& list)
{
    uint8_t reply[10] = {};
    // Only the status byte decides. The address and port in the reply are taken off the stream and
    // not used.
    if (!list.pop_front(reply, 10) || reply[1] != 0x00) {
        return false;
    }
    mSubState = SOCKS_CONNECTED;
    return true;
}

void Socks5ClientLayer::continueHandshake()
{
    mContext->checkThread("Socks5ClientLayer::continueHandshake");
    if (mClosing) {
        return;
    }
    bool decided = false;
    bool refused = false;
    // Loops because several replies may be waiting already; each parse step changes the sub-state
    // and with it the next length.
    while (!mFailed && !decided) {
        unsigned n = getExpectedLen();
        if (n == 0) {
            return;
        }
        hx::mem::MemoryAtomList list;
        // Not enough bytes yet: the sub-state is unchanged, so the next call asks for the same
        // reply again.
        if (read(n, &list) != hx::NoError) {
            return;
        }
        switch (mSubState) {
        case SOCKS_WAIT_METHOD:
            mFailed = !parseAuthMethodReply(list);
            break;
        case SOCKS_WAIT_AUTH:
            mFailed = !parseAuthReply(list);
            break;
        // Only SOCKS_WAIT_CONNECT gets here, since the sub-states without a due reply returned
        // above.
        default:
            decided = true;
            refused = !parseConnectReply(list);
            break;
        }
    }
    if (mFailed) {
        // Set ahead of the close, so that a further call of continueHandshake or a late time-out
        // does nothing.
        mClosing = true;
        close(hx::sl_UnsupportedProtocol);
    } else if (refused) {
        mClosing = true;
        close(hx::sl_ConnectionRefused);
    } else {
        finishHandshake(hx::NoError);
    }
}

} // namespace sl
