#include "threading/unix/Pipe.h"

#include <sys/socket.h>
#include <unistd.h>

namespace hx::threading {

hx::ErrorID Pipe::open(int bufferSize)
{
    close();
    int handles[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handles) != 0)
        return hx::getLastError(hx::hx_OutOfRessource);
    for (int handle : handles) {
        if (setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize) != 0
            || setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize) != 0) {
            hx::ErrorID error = hx::getLastError(hx::hx_OutOfRessource);
            ::close(handles[0]);
            ::close(handles[1]);
            return error;
        }
    }
    mHandles[0] = handles[0];
    mHandles[1] = handles[1];
    return hx::NoError;
}

void Pipe::closeHandle(int which)
{
    if (mHandles[which] >= 0) {
        ::close(mHandles[which]);
        mHandles[which] = -1;
    }
}

} // namespace hx::threading
