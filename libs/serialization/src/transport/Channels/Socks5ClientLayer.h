// sl::Socks5ClientLayer: a handshake layer that turns a TCP connection to a SOCKS5 proxy into a
// connection to a target (SOCKS version 5 with the user name and password sub-negotiation), on the
// connecting side only. The target must be a dotted IPv4 address; names are not resolved.
//
// With a user name set it offers both "no authentication" and "user name and password", so it
// works with proxies that take either; the proxy's choice is followed.
//
// Sub-states, only forward: SOCKS_IDLE -> SOCKS_WAIT_METHOD -> (SOCKS_WAIT_AUTH ->)
// SOCKS_WAIT_CONNECT -> SOCKS_CONNECTED. Failures: a reply that breaks the protocol, a refused
// login, a method other than those offered, or a target that is not dotted IPv4:
// sl_UnsupportedProtocol; a connect reply with a non-zero code: sl_ConnectionRefused.
// Replies are read with their exact lengths, so bytes the proxy relays right after its connect
// reply stay below for the layers above.
//
// Thread rule: owner thread only (see TransportLayer).
#pragma once

#include "transport/Channels/HandshakeLayerBase.h"
#include "transport/Url.h"

#include <string>

namespace sl {

class Socks5ClientLayer : public HandshakeLayerBase {
public:
    enum SocksClientSubState : int32_t {
        SOCKS_IDLE = 0,
        SOCKS_WAIT_METHOD = 1,
        SOCKS_WAIT_AUTH = 2,
        SOCKS_WAIT_CONNECT = 3,
        SOCKS_CONNECTED = 4,
    };

    Socks5ClientLayer() = default;
    ~Socks5ClientLayer() override;

    static Socks5ClientLayer* create(Url const& target, std::string const& user, std::string const& password);
    void init(Url const& target, std::string const& user, std::string const& password);

    bool isInitialized() const override;
    void startHandshake() override;
    void continueHandshake() override;

    void set(SocksClientSubState state) { mSubState = state; }
    bool is(SocksClientSubState state) const { return mSubState == state; }
    unsigned getExpectedLen() const;

    hx::mem::MemoryAtomList createAuthMethodsMessage() const;
    hx::mem::MemoryAtomList createAuthCredentialsMessage() const;
    bool createConnectMessage(hx::mem::MemoryAtomList& out) const;
    bool parseAuthMethodReply(hx::mem::MemoryAtomList& list);
    bool parseAuthReply(hx::mem::MemoryAtomList& list);
    bool parseConnectReply(hx::mem::MemoryAtomList& list);

private:
    bool sendConnect();

    std::string mTargetHost;
    int mTargetPort = 0;
    std::string mUser;
    std::string mPassword;
    SocksClientSubState mSubState = SOCKS_IDLE;
    bool mFailed = false;
    bool mClosing = false;
};

} // namespace sl
