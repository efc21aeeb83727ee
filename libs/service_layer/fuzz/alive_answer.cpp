// Reads the server's alive answer as the network-connection service does after every connect.
// Oracles: the verdict is one of the answer table's (passed, too old, too new, overloaded,
// unreadable); only "overloaded" carries seconds, and its waiting time stays within 10 s plus the
// seconds; the any-version of the program is never too old or too new.
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "plumo_rand.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using Protected = service::NetworkConnectionService_w_ServerOverloadProtection;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    Protected::ServerInfo const info = Protected::readServerInfo(text, vorna::VersionInfo("5.2.0.0"));
    switch (info.mVerdict) {
    case hx::NoError:
    case hx::sl_ProtocollVersionToNew:
    case hx::sl_ProtocollVersionToOld:
    case hx::hx_CouldNotReadFile:
        if (info.mSeconds != 0)
            std::abort();
        break;
    case hx::sl_ServerOverload: {
        hx::plumo_rand random = hx::plumo_rand::createWithSeed(size);
        uint64_t const ms = Protected::waitingTimeMs(info.mSeconds, random);
        if (ms < 10000 || ms > 10000 + uint64_t(info.mSeconds) * 1000)
            std::abort();
        break;
    }
    default:
        std::abort();
    }
    hx::ErrorID const any = Protected::readServerInfo(text, vorna::VersionInfo("*")).mVerdict;
    if (any == hx::sl_ProtocollVersionToNew || any == hx::sl_ProtocollVersionToOld)
        std::abort();
    return 0;
}
