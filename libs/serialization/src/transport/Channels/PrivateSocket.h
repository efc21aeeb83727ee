// Sockets of the transport kept from child processes. Asio opens and accepts without close-on-exec,
// so a program we start (a browser or file manager through Qt, which closes nothing for its
// children) would keep our listeners and connections open after we closed them: a port that stays
// taken, a peer that never sees the end. Any thread, as the socket's own calls.
#pragma once

#include <boost/asio/error.hpp>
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

// An accepted socket made close-on-exec.
inline void keepFromChildren(int fd)
{
    int const flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

} // namespace sl
