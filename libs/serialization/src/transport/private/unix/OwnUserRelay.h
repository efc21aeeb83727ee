// sl::OwnUserRelay: the tunnel's loopback ports, for our own user only. ssh cannot tell who connects
// to a forwarding, so the relay listens on 127.0.0.1:<port> in its place and passes on only a
// connection whose peer socket belongs to our effective user (PeerOwner.h); any other is closed at
// once and logged once (hx_AccessDenied). A local forwarding's connection is joined to a new
// connection to the Unix socket ssh listens on inside the master's private folder. A dynamic one's
// SOCKS5 exchange (CONNECT, no authentication) is answered here, and each target is opened as a
// stdio forwarding of the master, asked for on its control socket: ssh takes no dynamic forwarding
// on a Unix socket from a slave. A SOCKS5 client has cSocksHandshakeMs from its accept to send its
// greeting and request, and at most cSocksHandshakes clients are at that stage at once: past it
// the oldest of them is closed to make room, so that silent clients keep no other one out. ssh
// answers a target's opening only once the gateway does, so after cSocksOpenMs without it the
// client gets the general failure reply and its socket closes.
//
// A joined pair copies bytes both ways, one read or one write of at most cBufferSize bytes
// outstanding per direction, so a slow receiver stops its sender. An end of file on one side
// half-closes the other; the pair ends when both directions have ended, or on the first error of
// either side.
//
// Owned by the SSH tunnel; listen, close and the destructor run on the owner thread, the one that
// constructed it (checked in debug builds). The sockets belong to the relay's own I/O service, run
// by one thread of its own ("SSH_TunnelRelay"). The destructor stops that loop and joins the
// thread, then closes every listener and relayed connection before it returns; no callback
// outlives it.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <map>
#include <memory>
#include <pthread.h>
#include <string>

namespace hx::threading {
class ThreadObj;
}

namespace sl {

class OwnUserRelay {
public:
    static constexpr size_t cBufferSize = 64 * 1024;
    // The pause after a failed accept (no file handle left, say) before the next one.
    static constexpr unsigned cAcceptRetryMs = 100;
    // Our own parts send greeting and request at once; a few seconds leave room for a loaded
    // machine, and a client that says nothing holds its socket no longer.
    static constexpr unsigned cSocksHandshakeMs = 5000;
    // More than a burst of our own connections opening together, and an eighth of the usual 1024
    // file handles, so that clients stuck in their greeting never use up the process's handles.
    static constexpr size_t cSocksHandshakes = 128;
    // As long as our own SOCKS5 client waits for this reply (TcpIpConnector::cDefaultConnectTimeout).
    // ssh sets no time of its own: a silent gateway ends the master only after its keep-alives
    // (about half a minute), and a target that drops the gateway's connect costs minutes.
    static constexpr unsigned cSocksOpenMs = 10000;

    OwnUserRelay();
    ~OwnUserRelay();
    OwnUserRelay(OwnUserRelay const&) = delete;
    OwnUserRelay& operator=(OwnUserRelay const&) = delete;

    enum class Kind {
        // To the Unix socket of a local forwarding.
        Local,
        // SOCKS5, each target through the master's control socket.
        Socks,
    };

    // Listens on 127.0.0.1:port and relays to the socket at path (Local: the forwarding's, Socks:
    // the master's control socket), which need not exist yet (a connection before it does is
    // closed). sl_AddrInUse when the port cannot be bound.
    hx::ErrorID listen(int port, Kind kind, std::string const& path);
    // Stops listening on port; connections relayed already go on.
    void close(int port);

private:
    // Ends the process (debug builds) when called off the constructing thread.
    void checkThread(char const* entry) const;

    pthread_t const mOwner = pthread_self();
    boost::asio::io_context mService;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork;
    std::map<int, std::shared_ptr<boost::asio::ip::tcp::acceptor>> mListeners;
    SmartPtr<hx::threading::ThreadObj> mThread;
};

} // namespace sl
