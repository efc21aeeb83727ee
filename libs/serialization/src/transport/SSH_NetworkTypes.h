// sl::SSH_NetworkTypes: the public connection states and the port rules shared by the gateway
// connection and its SSH tunnel. A base without data; the constants hold for every thread.
#pragma once

#include <cstdint>

namespace sl {

class SSH_NetworkTypes {
public:
    enum CONNECTION_STATE : int32_t {
        DISCONNECTED = 0,
        CONNECTING = 1,
        CONNECTED = 2,
    };

    // First local port tried for a local forwarding.
    static constexpr int32_t cDefaultLocalListenPort = 15000;
    // First local port tried for a dynamic (SOCKS5) forwarding.
    static constexpr int32_t cDefaultLocalSocksPort = 15500;
    // Remote ports are drawn from [cLowestRemoteListenPort, cHighestRemoteListenPort); local ports
    // are probed below cHighestRemoteListenPort.
    static constexpr int32_t cLowestRemoteListenPort = 1024;
    static constexpr int32_t cHighestRemoteListenPort = 65535;

protected:
    ~SSH_NetworkTypes() = default;
};

} // namespace sl
