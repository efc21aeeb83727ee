// The results of a tunnel client run: the program's exit code, and what the HTTP tunnel host of
// the gateway connection turns into its errors. Header only, so the host needs nothing else of
// the client to read them.
#pragma once

namespace tx {

struct TunnelClientResults {
    enum ReturnValues : int {
        ExitSuccess = 0,
        ExitConfigurationError = 1,
        ExitListenError = 2,
        ExitTunnelConnectError = 3,
        ExitProxyAuthError = 4,
        ExitDestinationError = 8,
        ExitDisconnectByUser = 16,
    };
};

} // namespace tx
