#include "transport/detection/SocketInterface.h"

#include "PlatformInfo.h"
#include "transport/CreatorStacks.h"

#include <unistd.h>

namespace sl {

namespace {

// A set without a descriptor below count is passed as none.
fd_set* setOrNone(int count, fd_set* set)
{
    if (!set)
        return nullptr;
    for (int fd = 0; fd < count && fd < FD_SETSIZE; ++fd)
        if (FD_ISSET(fd, set))
            return set;
    return nullptr;
}

} // namespace

SocketInterface::~SocketInterface() = default;

SmartPtr<SocketInterface> SocketInterface::createSocketWrapper()
{
    return CreatorStacks<SocketInterface>::instance().create(0);
}

void SocketInterface::pushCreateSocketWrapperMethod(CreateMethod creator)
{
    CreatorStacks<SocketInterface>::instance().push(0, creator);
}

void SocketInterface::popCreateSocketWrapperMethod()
{
    CreatorStacks<SocketInterface>::instance().pop(0);
}

bool SocketWrapper::resolveDNSName(std::string const& host, std::string& address)
{
    return hx::basic_service::ResolveDNSName(host, address);
}

int SocketWrapper::connect(int socket, sockaddr* address, int length)
{
    return ::connect(socket, address, static_cast<socklen_t>(length));
}

int SocketWrapper::select(int count, fd_set* read, fd_set* write, fd_set* except, timeval const* timeout)
{
    // select changes the time value it is given; the caller's stays as it was.
    timeval left {};
    if (timeout)
        left = *timeout;
    return ::select(
        count, setOrNone(count, read), setOrNone(count, write), setOrNone(count, except), timeout ? &left : nullptr);
}

long SocketWrapper::send(int socket, char const* data, unsigned long length, int flags)
{
    return ::send(socket, data, length, flags);
}

long SocketWrapper::recv(int socket, char* buffer, unsigned long size, int flags)
{
    return ::recv(socket, buffer, size, flags);
}

} // namespace sl
