// A pipe between us and a child: a connected pair of local stream sockets with 65536-byte send
// and receive buffers. The first handle is the reading end, the second the writing end. Both are
// close-on-exec, so only a child that is given one as a standard handle holds it.
// Owned by one object, used by one thread at a time; closes what it still holds when destroyed.
#pragma once

#include "ErrorID.h"

namespace hx::threading {

class Pipe {
public:
    static constexpr int cBufferSize = 65536;

    Pipe() = default;
    Pipe(Pipe const&) = delete;
    Pipe& operator=(Pipe const&) = delete;
    ~Pipe() { close(); }

    // Closes what was open and opens a new pair; the system's error when that fails.
    hx::ErrorID open(int bufferSize = cBufferSize);
    bool isOpen() const { return mHandles[0] >= 0 || mHandles[1] >= 0; }
    int read_handle() const { return mHandles[0]; }
    int write_handle() const { return mHandles[1]; }
    void close_read() { closeHandle(0); }
    void close_write() { closeHandle(1); }
    void close()
    {
        close_read();
        close_write();
    }

private:
    void closeHandle(int which);

    int mHandles[2] = { -1, -1 };
};

} // namespace hx::threading
