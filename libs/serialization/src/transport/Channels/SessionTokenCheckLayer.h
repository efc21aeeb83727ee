// sl::SessionTokenCheckLayer: a handshake layer by which the connecting side proves it knows a
// shared token. The connecting side sends "STOKEN <token>\n"; the accepting side compares the token
// with its own (in constant time) and answers "CHECK OK\n" or "CHECK INVALID\n". Only an accepted
// token opens the connection for the layer above.
//
// Failures, through the failure callback of the layer above: a refused token (both sides)
// sl_ConnectionRefused; a malformed line, a wrong keyword, a zero byte, or a line longer than
// cMaxLineLength sl_UnsupportedProtocol; a closure during the exchange its reason. The line is
// collected one byte at a time, so bytes after it stay below for the layers above.
//
// Thread rule: owner thread only (see TransportLayer).
#pragma once

#include "transport/Channels/HandshakeLayerBase.h"

#include <cstddef>
#include <string>

namespace sl {

class SessionTokenCheckLayer : public HandshakeLayerBase {
public:
    // A peer may not make us hold more than this for one line.
    static constexpr size_t cMaxLineLength = 4096;

    SessionTokenCheckLayer() = default;
    ~SessionTokenCheckLayer() override;

    static SessionTokenCheckLayer* create(std::string const& token);
    void init(std::string const& token);

    bool isInitialized() const override;
    void startHandshake() override;
    void continueHandshake() override;

    bool scanLine();

private:
    std::string mToken;
    std::string mLine;
    bool mProtocolError = false;
    bool mClosing = false;
};

} // namespace sl
