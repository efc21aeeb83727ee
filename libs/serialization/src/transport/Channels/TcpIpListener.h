// sl::TcpIpListener: accepts incoming TCP connections on an endpoint factory's I/O service and hands
// each accepted socket to its caller; it builds no layers. It listens on a URL whose server is a
// dotted IPv4 address (any other server ends the attempt with on-error sl_ConnectionRefused, as the
// connector answers it); when the port asked for cannot be bound it moves to a random port from 1024
// to 65534 and tells the caller the URL it finally listens at (only the port differs). After
// cMaxBusyRetries ports in a row that cannot be bound (an address that is not this machine's, say)
// it gives up with on-error sl_AddrInUse instead of retrying for ever.
//
// States: NotListening (1, initial, and again after an accept failed) -> Listening (2, listen
// succeeded) -> NotListening (an accept failed or close aborted it).
//
// Thread rule: listen runs on the constructing thread (a thread object: on-listening, the busy-port
// retries and listen's own on-error are queued on its queue; checked in debug builds). close and
// the destructor run there too, or on the thread that releases a factory whose owner thread ended. Accepts
// complete on the thread that runs the I/O service, where on-accepted and their on-error are
// queued. The accept completions work on a core shared with the listener and never touch the
// listener itself, so releasing the listener while an aborted accept is still on its way is safe.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "transport/Channels/TcpIpConnector.h"
#include "transport/Url.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <pthread.h>

namespace sl {

class TcpIpListener : public hx::delegate::CallBack {
public:
    enum State : int32_t {
        NotListening = 1,
        Listening = 2,
    };
    using ListeningCallback = std::function<void(Url const&)>;
    using ErrorCallback = std::function<void(hx::ErrorID)>;

    explicit TcpIpListener(boost::asio::io_context& service);
    ~TcpIpListener() override;

    // Never throws. A server that is not dotted IPv4, or a socket that cannot be opened or set up,
    // ends the attempt with on-error sl_ConnectionRefused, queued on the caller's thread.
    void listen(Url const& local, SocketCallback const& onAccepted, ListeningCallback const& onListening,
        ErrorCallback const& onError);
    // Aborts the pending accept when listening; the accept then reports sl_ConnectionClosed.
    void close();

    State state() const;
    void setState(State state);

    static Url pickAnotherPortByRandom(Url const& address);
    static Url incrementPort(Url const& address);
    boost::asio::ip::tcp::socket* createSocket();

    static constexpr unsigned cMaxBusyRetries = 1000;

private:
    struct Core;
    static void awaitNextClient(
        std::shared_ptr<Core> const& core, SocketCallback const& onAccepted, ErrorCallback const& onError);
    static void onAccept(std::shared_ptr<Core> const& core, boost::system::error_code const& error,
        boost::asio::ip::tcp::socket socket, SocketCallback const& onAccepted, ErrorCallback const& onError);
    // Ends the process (debug builds) when called off the constructing thread.
    void checkThread(char const* entry) const;
    // Listen again, on the caller's thread, after a busy port.
    void retry(Url address, SocketCallback onAccepted, ListeningCallback onListening, ErrorCallback onError);

    pthread_t const mOwner = pthread_self();
    std::shared_ptr<Core> mCore;
    // The last acceptor listen made, for the destructor: the core's copy belongs to the I/O thread.
    std::shared_ptr<boost::asio::ip::tcp::acceptor> mAcceptor;
    unsigned mBusyRetries = 0; // ports tried in a row that could not be bound; caller's thread only
};

} // namespace sl
