// The error value of the tunnel client: a code of tx::error::Error, its text, and the texts of the
// errors it replaced. Every completion callback of the tunnel client receives one first; code 0 is
// success. A plain value, usable on any thread.
#pragma once

#include <ostream>
#include <string>

namespace tx {

namespace error {
enum Error : int {
    NoError = 0,
    HttpTransferError = 2,
    DnsTimeout = 3,
    DnsLookupError = 4,
    AbortedByUser = 5,
    InvalidConfiguration = 6,
    ListenError = 7,
    AcceptError = 8,
    ConnectError = 9,
    WriteError = 10,
    ReadError = 11,
    EndOfFile = 12,
    TunnelClosed = 13,
    TunnelProtocolError = 14,
    TunnelHttpError = 15,
    ProxyAuthenticationRequired = 16,
    TunnelConnectFailed = 17,
};
} // namespace error

struct ErrorMessage {
    ErrorMessage() = default;
    ErrorMessage(error::Error c, std::string m = {}, std::string h = {})
        : code(c)
        , message(std::move(m))
        , history(std::move(h))
    {
    }

    bool isError() const { return code != error::NoError; }

    // A new error with this one moved into its history ("Was: Err <code> <message>" and a line feed).
    ErrorMessage prepend(error::Error newCode, std::string const& newMessage) const;

    error::Error code = error::NoError;
    std::string message;
    std::string history;
};

// "NoError" or "Err <code>", then the message and, after a line feed, the history.
std::string toText(ErrorMessage const& error);
std::ostream& operator<<(std::ostream& out, ErrorMessage const& error);

} // namespace tx
