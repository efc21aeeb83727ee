// A remote clock the test moves by hand (sl::setRemoteClock), for the long subscription and
// life-cycle times; restored to the foundation's clock when the holder goes. One at a time.
// tickAt(server, t) sets the time and returns once the server has run a whole tick at time t.
#pragma once

#include "hx_test/Eventually.h"

#include "presentation/RPC_Server.h"
#include "presentation/RemoteClock.h"

#include <atomic>
#include <cstdint>

namespace rpc_test {

class FakeRemoteClock {
public:
    explicit FakeRemoteClock(uint64_t start = 1000000)
    {
        gNow = start;
        sl::setRemoteClock(&now);
    }
    FakeRemoteClock(FakeRemoteClock const&) = delete;
    FakeRemoteClock& operator=(FakeRemoteClock const&) = delete;
    ~FakeRemoteClock() { sl::setRemoteClock(nullptr); }

    static uint64_t now() { return gNow.load(); }
    void set(uint64_t ms) { gNow = ms; }
    void advance(uint64_t ms) { gNow += ms; }

    // The server's ticks run one after another: once one has seen t + 1, the tick at t is through.
    bool tickAt(sl::RPC_Server& server, uint64_t t)
    {
        set(t);
        if (!hx::test::eventually([&] { return server.lastTimerEventMs() == t; }, 10000))
            return false;
        set(t + 1);
        return hx::test::eventually([&] { return server.lastTimerEventMs() == t + 1; }, 10000);
    }

private:
    static inline std::atomic<uint64_t> gNow { 0 };
};

} // namespace rpc_test
