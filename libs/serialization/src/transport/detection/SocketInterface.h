// sl::SocketInterface: the few socket calls of route detection's direct probe, behind an interface
// so a test can stand in for the network; objects come from a process-wide creator stack (the
// newest wins; see CreatorStacks.h). sl::SocketWrapper forwards every call to the system and keeps
// no state, so one object may serve any thread. Creating, configuring and closing the socket is the
// caller's business.
#pragma once

#include "delegate/SmartPtr.h"

#include <string>
#include <sys/select.h>
#include <sys/socket.h>

namespace sl {

class SocketInterface : public hx::smart_ptr::Obj {
public:
    using CreateMethod = SmartPtr<SocketInterface> (*)();

    ~SocketInterface() override;

    // True and the host's first address as numeric text, or false.
    virtual bool resolveDNSName(std::string const& host, std::string& address) = 0;
    // The system's connect: 0, or -1 with errno set.
    virtual int connect(int socket, sockaddr* address, int length) = 0;
    // The system's select over `count` descriptors; a null or empty set is passed as none, a null
    // timeout waits without limit.
    virtual int select(int count, fd_set* read, fd_set* write, fd_set* except, timeval const* timeout) = 0;
    virtual long send(int socket, char const* data, unsigned long length, int flags) = 0;
    virtual long recv(int socket, char* buffer, unsigned long size, int flags) = 0;

    // The newest creator's object; empty when none is pushed.
    static SmartPtr<SocketInterface> createSocketWrapper();
    static void pushCreateSocketWrapperMethod(CreateMethod creator);
    // An empty stack stays empty.
    static void popCreateSocketWrapperMethod();
};

class SocketWrapper : public SocketInterface {
public:
    bool resolveDNSName(std::string const& host, std::string& address) override;
    int connect(int socket, sockaddr* address, int length) override;
    int select(int count, fd_set* read, fd_set* write, fd_set* except, timeval const* timeout) override;
    long send(int socket, char const* data, unsigned long length, int flags) override;
    long recv(int socket, char* buffer, unsigned long size, int flags) override;
};

} // namespace sl
