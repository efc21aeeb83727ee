// hx::test::FakeSocketInterface: a stand-in for route detection's socket interface that plays a
// script of what the peer does after the connect: deliver bytes, stay silent for one wait, or
// close. Connects and write waits succeed at once; names resolve only when they are dotted IPv4
// addresses. It records what was sent and how many read waits were made. One thread at a time;
// only the serialization library's tests and fuzz targets include it.
#pragma once

#include "transport/detection/SocketInterface.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <vector>

namespace hx::test {

class FakeSocketInterface : public sl::SocketInterface {
public:
    enum Kind { Data, Silence, Close };
    struct Step {
        Kind kind;
        std::string bytes;
    };

    explicit FakeSocketInterface(std::vector<Step> script)
        : mScript(std::move(script))
    {
    }

    bool resolveDNSName(std::string const& host, std::string& address) override
    {
        in_addr parsed {};
        if (inet_pton(AF_INET, host.c_str(), &parsed) != 1)
            return false;
        address = host;
        return true;
    }
    int connect(int, sockaddr*, int) override { return 0; }
    int select(int, fd_set* read, fd_set* write, fd_set*, timeval const*) override
    {
        if (write)
            return 1;
        ++mReadWaits;
        if (mNext < mScript.size() && mScript[mNext].kind == Silence) {
            ++mNext;
            return 0;
        }
        // Data, or the end (a closed peer is readable too).
        return read ? 1 : 0;
    }
    long send(int, char const* data, unsigned long length, int) override
    {
        mSent.append(data, length);
        return static_cast<long>(length);
    }
    long recv(int, char* buffer, unsigned long size, int) override
    {
        if (mNext >= mScript.size() || mScript[mNext].kind == Close)
            return 0;
        std::string& bytes = mScript[mNext].bytes;
        size_t n = std::min<size_t>(size, bytes.size());
        std::memcpy(buffer, bytes.data(), n);
        bytes.erase(0, n);
        if (bytes.empty())
            ++mNext;
        return static_cast<long>(n);
    }

    std::string mSent;
    int mReadWaits = 0;

private:
    std::vector<Step> mScript;
    size_t mNext = 0;
};

} // namespace hx::test
