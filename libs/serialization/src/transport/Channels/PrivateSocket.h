// Sockets of the transport kept from child processes. Asio opens and accepts without close-on-exec,
// so a program we start (a browser or file manager through Qt, which closes nothing for its
// children) would keep our listeners and connections open after we closed them: a port that stays
// taken, a peer that never sees the end. Any thread, as the socket's own calls.
#pragma once

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sl {

// Opens `socket` (a socket or an acceptor) for `protocol`, close-on-exec; errors as Asio's open.
template <typename Socket, typename Protocol>
void openPrivately(Socket& socket, Protocol const& protocol, boost::system::error_code& error)
{
    int const fd = ::socket(protocol.family(), protocol.type() | SOCK_CLOEXEC, protocol.protocol());
    if (fd < 0) {
        error.assign(errno, boost::asio::error::get_system_category());
        return;
    }
    socket.assign(protocol, fd, error);
    if (error)
        ::close(fd);
}

// Accepts the next connection of `acceptor` as a close-on-exec socket of the acceptor's protocol:
// `handler(error, socket)` as Asio's move-accept calls it, never from within this call. Asio's own
// accept leaves the descriptor open for children until a later fcntl; another thread starting a
// program in that moment would give it the connection. `acceptor` lives until the handler ran;
// its thread only.
template <typename Acceptor, typename Handler> void acceptPrivately(Acceptor& acceptor, Handler handler);

namespace detail {

// Takes a waiting connection at once, as Asio's own accept tries first, or waits for one.
template <typename Acceptor, typename Handler> void acceptOrWait(Acceptor& acceptor, Handler handler)
{
    using Socket = typename Acceptor::protocol_type::socket;
    Socket socket(acceptor.get_executor());
    boost::system::error_code error;
    // Non-blocking, so that a wake-up whose connection went away (or that another accept took)
    // waits again instead of holding the thread.
    acceptor.native_non_blocking(true, error);
    typename Acceptor::endpoint_type peer;
    while (!error) {
        socklen_t length = socklen_t(peer.capacity());
        int const fd = ::accept4(acceptor.native_handle(), peer.data(), &length, SOCK_CLOEXEC);
        if (fd >= 0) {
            peer.resize(length);
            socket.assign(peer.protocol(), fd, error);
            if (error)
                ::close(fd);
            break;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            acceptor.async_wait(Acceptor::wait_read,
                [&acceptor, handler = std::move(handler)](boost::system::error_code const& waited) mutable {
                    if (waited)
                        handler(waited, Socket(acceptor.get_executor()));
                    else
                        acceptOrWait(acceptor, std::move(handler));
                });
            return;
        }
        error.assign(errno, boost::asio::error::get_system_category());
    }
    handler(error, std::move(socket));
}

} // namespace detail

template <typename Acceptor, typename Handler> void acceptPrivately(Acceptor& acceptor, Handler handler)
{
    boost::asio::post(acceptor.get_executor(),
        [&acceptor, handler = std::move(handler)]() mutable { detail::acceptOrWait(acceptor, std::move(handler)); });
}

// A descriptor another library opened, made close-on-exec.
inline void keepFromChildren(int fd)
{
    int const flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace sl
