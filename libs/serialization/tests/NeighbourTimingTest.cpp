#include "LoopbackChannel.h"
#include "RpcTestSupport.h"

#include "hx_test/Eventually.h"

#include "presentation/NameResolution.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "time/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using hx::time::DateTime;
using rpc_test::FromChannel;
using sl::NameResolution;
using sl::RPC_Server;

namespace {

std::string stamp(int64_t ms)
{
    return DateTime::FromPosixValueMs(ms).ToISO8601_w_MS(true);
}

} // namespace

TEST(NeighbourTiming, StampsReadBackToTheirMilliseconds)
{
    int64_t const ms = 1700000000123;
    EXPECT_EQ(NameResolution::msFromISO8601(stamp(ms)), ms);
    EXPECT_EQ(NameResolution::msFromISO8601("not a time"), 0);
}

TEST(NeighbourTiming, EachSideMeasuresTheOtherOnceTheChannelIsAdded)
{
    RPC_Server::Holder near("near", false, false);
    RPC_Server::Holder far("far", false, false);
    rpc_test::InvokedCounter nearAnswers(*near->getNameResolution(), "onTimingResponse");
    rpc_test::InvokedCounter farAnswers(*far->getNameResolution(), "onTimingResponse");
    rpc_test::SocketPairChannels channels = rpc_test::joinOverSocketPair(*near.get(), *far.get());
    ASSERT_TRUE(channels.mFirst);
    ASSERT_TRUE(hx::test::eventually([&] { return nearAnswers.mCount == 1 && farAnswers.mCount == 1; }, 10000));
    for (auto [server, channel] : { std::pair(near.get(), channels.mFirst->connectorId()),
             std::pair(far.get(), channels.mSecond->connectorId()) }) {
        SmartPtr<NameResolution> names = server->getNameResolution();
        // One clock at both ends: no offset beyond the time the exchange took.
        EXPECT_GE(names->getNeighborPingMs(channel), 0);
        EXPECT_LT(names->getNeighborPingMs(channel), 5000);
        EXPECT_LE(std::abs(names->getNeighborTimeOffsetMs(channel)), names->getNeighborPingMs(channel) + 1);
    }
}

TEST(NeighbourTiming, OffsetIsMidpointMinusThePeersStampAndPingTheWholeExchange)
{
    RPC_Server::Holder server("clock", false, false);
    SmartPtr<NameResolution> names = server->getNameResolution();
    int const channel = 7;
    names->requestTiming(channel); // no such channel: nothing is sent, the measurement starts
    int64_t const sent = DateTime::Current().toPosixValueMs() - 100;
    int64_t const peer = sent + 50 - 2000; // the peer's clock is 2000 ms behind
    {
        FromChannel from(channel);
        names->onTimingResponse({ stamp(sent), stamp(peer) });
    }
    EXPECT_NEAR(names->getNeighborPingMs(channel), 100, 50);
    EXPECT_NEAR(names->getNeighborTimeOffsetMs(channel), 2000, 25);

    struct Case {
        char const* what;
        int from;
        std::vector<std::string> times;
    };
    for (Case const& c : {
             Case { "empty list", channel, {} },
             Case { "one stamp", channel, { stamp(sent - 100000) } },
             Case { "channel not measured", 8, { stamp(sent), stamp(sent) } },
         }) {
        int const offset = names->getNeighborTimeOffsetMs(channel);
        int const ping = names->getNeighborPingMs(channel);
        FromChannel from(c.from);
        names->onTimingResponse(c.times);
        EXPECT_EQ(names->getNeighborTimeOffsetMs(channel), offset) << c.what;
        EXPECT_EQ(names->getNeighborPingMs(channel), ping) << c.what;
        EXPECT_EQ(names->getNeighborPingMs(8), 0) << c.what;
    }

    names->onRemovedSinkConnector(channel);
    EXPECT_EQ(names->getNeighborTimeOffsetMs(channel), 0);
    EXPECT_EQ(names->getNeighborPingMs(channel), 0);
    FromChannel from(channel);
    names->onTimingResponse({ stamp(sent), stamp(peer) });
    EXPECT_EQ(names->getNeighborPingMs(channel), 0);
}
