// Two processes exchange 10,000 random messages (fewer under the sanitizers) of random level and
// size over loopback in both stacks the factory makes: version 1 with level-7 compression, and
// version 0 without. Each side checks every message byte for byte and in order within its level
// (FramingExchange.h).
#include "FramingExchange.h"
#include "hx_test/TestSupport.h"
#include "hx_test/TransportPeers.h"

#include "transport/Channels/SourceSinkChannelFactory.h"

#include <gtest/gtest.h>

#include <future>

using hx::test::eventually;
using sl::SourceSinkChannelFactory;

namespace {

// Fewer under the sanitizers (hx::test::cUnderThreadSanitizer).
constexpr uint32_t cMessages = hx::test::cUnderThreadSanitizer ? 1000 : hx::test::cUnderAddressSanitizer ? 2000 : 10000;

struct Stack {
    char const* name;
    SourceSinkChannelFactory::StackBuilder builder;
    sl::framing::ProtocolVersion version;
};

class FramingExchange : public testing::TestWithParam<Stack> { };

} // namespace

TEST_P(FramingExchange, RandomMessagesBothWays)
{
    Stack const& stack = GetParam();
    hx::test::OwnerThread owner;
    SmartPtr<SourceSinkChannelFactory> factory;
    SmartPtr<hx::test::ExchangeVerifier> verifier(new hx::test::ExchangeVerifier(1111, cMessages));
    std::mutex mutex;
    SourceSinkChannelFactory::Channel channel;
    int const port = hx::test::freePort();
    std::atomic<bool> listening { false };
    owner.run([&] {
        factory = new SourceSinkChannelFactory();
        factory->listen(
            hx::test::loopback(port), stack.builder,
            [&](SourceSinkChannelFactory::Channel const& accepted) {
                {
                    std::lock_guard lock(mutex);
                    channel = accepted;
                }
                sl::SourceSinkConnector::connect(*verifier, *accepted);
                verifier->sendAll(2222, cMessages);
            },
            [&](sl::Url const&) { listening = true; }, nullptr);
    });
    ASSERT_TRUE(eventually([&] { return listening.load(); }, 10000));

    auto peer = std::async(std::launch::async, [port, &stack] {
        return hx::test::runTool(
            { HX_FRAMING_PEER, std::to_string(port), stack.name, std::to_string(cMessages), "1111", "2222" },
            { .errorsToOut = true, .deadline = std::chrono::milliseconds(300000) });
    });
    // The peer's "<done/>" comes after everything it sent and once it has checked all of ours.
    bool const finished = eventually([&] { return !verifier->error().empty() || verifier->peerDone(); }, 300000);
    EXPECT_TRUE(finished);
    EXPECT_EQ(verifier->error(), "");
    EXPECT_EQ(verifier->received(), cMessages);
    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(channel);
        EXPECT_EQ(channel->protocolVersion(), stack.version);
        channel->close(hx::sl_DisconnectByUser);
        EXPECT_TRUE(eventually([&] { return channel->isClosed(); }, 10000));
        channel = nullptr;
    }
    hx::test::ToolResult result = peer.get();
    EXPECT_EQ(result.status, 0) << result.out;
    verifier = nullptr;
    owner.run([&] { factory = nullptr; });
}

INSTANTIATE_TEST_SUITE_P(BothStacks, FramingExchange,
    testing::Values(Stack { "compressed", SourceSinkChannelFactory::createTcpIpStack, sl::framing::Version1 },
        Stack { "plain", SourceSinkChannelFactory::createTcpIpStackwoCompression, sl::framing::Version0 }),
    [](testing::TestParamInfo<Stack> const& info) { return std::string(info.param.name); });
