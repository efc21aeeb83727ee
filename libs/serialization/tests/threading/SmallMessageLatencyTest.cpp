// A one-byte message is what a mouse move or a key press costs: over either stack the factory
// makes it must leave at once, not wait for the peer's delayed acknowledgement of the frame sent
// before it (40 ms and more on Linux). The two sides answer each other, so data and
// acknowledgement frames interleave as they do in a session.
#include "ChannelFactorySides.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using hx::test::ChannelSide;
using hx::test::ConnectorProbe;
using sl::SourceSinkChannelFactory;

namespace {

struct LatencyStack {
    char const* name;
    SourceSinkChannelFactory::StackBuilder builder;
};

// A client connected to a server over the parameter's stack; each test sends between their probes.
class SmallMessageLatency : public testing::TestWithParam<LatencyStack> {
protected:
    void SetUp() override
    {
        int const port = server.listen(hx::test::loopback(hx::test::freePort()), GetParam().builder);
        ASSERT_NE(port, 0);
        client.connect(hx::test::loopback(port), GetParam().builder);
        ASSERT_TRUE(hx::test::eventually([&] { return server.probe(0) && client.probe(0); }));
    }
    ConnectorProbe& near() { return *client.probe(0); }
    ConnectorProbe& far() { return *server.probe(0); }

    ChannelSide server;
    ChannelSide client;
};

using Clock = std::chrono::steady_clock;

// ThreadSanitizer slows every hop between threads many times over, and a loaded machine adds a
// time slice to each; its bound still stays well below the 40 ms a stall behind an acknowledgement
// costs.
constexpr double cBoundMs = hx::test::cUnderThreadSanitizer ? 25.0 : 5.0;

// Sends one message of one byte and answers how long until the other side had it.
double oneWayMs(ConnectorProbe& from, ConnectorProbe& to, size_t arrivedBefore)
{
    Clock::time_point const start = Clock::now();
    from.send(ConnectorProbe::message("k"));
    bool const arrived = to.waitForMessages(arrivedBefore + 1, std::chrono::seconds(10));
    EXPECT_TRUE(arrived);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

TEST_P(SmallMessageLatency, AOneByteMessageArrivesAtOnce)
{
    ConnectorProbe& near = this->near();
    ConnectorProbe& far = this->far();

    std::vector<double> ms;
    for (size_t i = 0; i < 30; ++i) {
        ms.push_back(oneWayMs(near, far, i));
        ms.push_back(oneWayMs(far, near, i));
        if (HasFailure())
            return;
    }
    // The first quartile: a stall behind an acknowledgement holds up every message, while a
    // machine with four times more work than cores delays half of them by a time slice or more
    // (the median went past 5 ms at load 32 under ASan).
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 4, ms.end());
    double const quartile = ms[ms.size() / 4];
    EXPECT_LT(quartile, cBoundMs) << "milliseconds for one message of one byte, the slowest "
                                  << *std::max_element(ms.begin(), ms.end());
}

// A key press sent while screen data is on its way to the peer: the framing keeps the messages in
// order, so it waits for the bulk queued before it and no longer: messages of 512 KB ahead, 8 MB
// (2 MB under ThreadSanitizer, which slows each copied byte many times over).
TEST_P(SmallMessageLatency, AOneByteMessageBehindBulkWaitsOnlyForTheBulkAheadOfIt)
{
    ConnectorProbe& near = this->near();
    ConnectorProbe& far = this->far();
    std::mt19937 rng(11);
    std::string const bulk = hx::test::randomBytes(rng, 512u << 10);
    size_t const bulkMessages = hx::test::cUnderThreadSanitizer ? 4 : 16;
    Clock::time_point const start = Clock::now();
    for (size_t i = 0; i < bulkMessages; ++i)
        near.send(ConnectorProbe::message("<screen/>", bulk, sl::PRIORITY_LEVEL_5));
    near.send(ConnectorProbe::message("k"));
    ASSERT_TRUE(far.waitForMessages(bulkMessages + 1, std::chrono::seconds(60)));
    double const behindBulkMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::vector<ConnectorProbe::Message> const arrived = far.messages();
    EXPECT_EQ(arrived.back()->size(), 0u) << "the key press came before bulk sent ahead of it";
    double const aloneMs = oneWayMs(far, near, 0);
    EXPECT_LT(behindBulkMs, 10000.0);
    std::printf("%s: one byte behind %zu KB %.1f ms, alone %.2f ms\n", GetParam().name, bulkMessages * 512,
        behindBulkMs, aloneMs);
}

INSTANTIATE_TEST_SUITE_P(Stacks, SmallMessageLatency,
    testing::Values(LatencyStack { "Compressed", SourceSinkChannelFactory::createTcpIpStack },
        LatencyStack { "Plain", SourceSinkChannelFactory::createTcpIpStackwoCompression }),
    [](testing::TestParamInfo<LatencyStack> const& info) { return std::string(info.param.name); });
