#include "hx_test/ServiceTestPeers.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace service;
using hx::test::Outcomes;
using hx::test::ServicesOnClient;
using middleware::OnFailure;
using middleware::OnResult;

namespace {

constexpr char cEcho[] = "loopback::echo";

std::string errorText(hx::ErrorID error)
{
    return "error " + std::to_string(int(error));
}

TEST(LoopbackAnswers, EachPeerCallEndsOnceAndEchoMultipleIsCapped)
{
    middleware::RpcReceiver receiver;
    LoopbackService::registerReceivers(receiver);
    std::string const capped(std::to_string(LoopbackService::cMaxEchoAnswers));
    struct Row {
        char const* method;
        char const* params;
        size_t results;
        char const* result;
        hx::ErrorID end;
    };
    for (Row const& row : {
             Row { "loopback::echo", R"(["hi"])", 1, R"(["hi"])", hx::NoError },
             Row { "loopback::echo", R"(["a \"quote\""])", 1, R"(["a \"quote\""])", hx::NoError },
             Row { "loopback::echo", "[]", 0, "", hx::hx_WrongParameter },
             Row { "loopback::echo", "[7]", 0, "", hx::hx_WrongParameter },
             Row { "loopback::echo_wo_args", "[]", 1, "[]", hx::NoError },
             Row { "loopback::echo_wo_args", R"(["ignored"])", 1, "[]", hx::NoError },
             Row { "loopback::echoMultiple", R"(["t",3])", 3, R"(["t"])", hx::sl_EndOfStream },
             Row { "loopback::echoMultiple", R"(["t",0])", 0, "", hx::sl_EndOfStream },
             Row { "loopback::echoMultiple", R"(["t",4294967295])", LoopbackService::cMaxEchoAnswers, R"(["t"])",
                 hx::sl_EndOfStream },
             // The JSON form writes the largest unsigned count as -1 and reads it back so.
             Row { "loopback::echoMultiple", R"(["t",-1])", LoopbackService::cMaxEchoAnswers, R"(["t"])",
                 hx::sl_EndOfStream },
             Row { "loopback::echoMultiple", R"(["t"])", 0, "", hx::hx_WrongParameter },
         }) {
        std::vector<std::string> results;
        std::vector<hx::ErrorID> errors;
        receiver.invoke(
            row.method, "peer", row.params, [&](std::string const& text) { results.push_back(text); },
            [&](hx::ErrorID error) { errors.push_back(error); });
        SCOPED_TRACE(std::string(row.method) + " " + row.params);
        EXPECT_EQ(results, std::vector<std::string>(row.results, row.result));
        EXPECT_EQ(errors, row.end == hx::NoError ? std::vector<hx::ErrorID>() : std::vector<hx::ErrorID> { row.end });
    }
}

// The loopback and keep-alive services over a fake endpoint.
struct EchoServicesTest : testing::Test, hx::test::ServicesOnFakeEndpoint {
    EchoServicesTest()
    {
        start();
        run([&] { loopback = repository->instance<LoopbackService>(); });
    }
    ~EchoServicesTest() override
    {
        run([&] {
            loopback = nullptr;
            keepAlive = nullptr;
        });
    }
    size_t echoes() { return callsTo(cEcho).size(); }

    SmartPtr<LoopbackService> loopback;
    SmartPtr<KeepAliveService> keepAlive;
};

TEST_F(EchoServicesTest, OutgoingEchoesSendTheirValuesAndDecodeTheAnswers)
{
    LoopbackService::Map const map { { "k", "v" }, { "quote", "\"" } };
    run([&] {
        loopback->echo([&] { outcomes.add("echo"); }, outcomes.failure("echo"));
        loopback->echo(
            "a", [&](std::string const& text) { outcomes.add("text " + text); }, outcomes.failure("text"));
        loopback->echo(
            "a", "b", [&](std::string const& one, std::string const& two) { outcomes.add("two " + one + two); },
            outcomes.failure("two"));
        loopback->echo(
            map, [&](LoopbackService::Map const& back) { outcomes.add(back == map ? "same map" : "other map"); },
            outcomes.failure("map"));
        loopback->echoMultiple(
            "m", 2, [&](std::string const& text) { outcomes.add("multiple " + text); }, outcomes.failure("multiple"));
        loopback->echo2client(
            "peer-9", [&] { outcomes.add("client"); }, outcomes.failure("client"));
        loopback->rpc("kvs::get", R"(["k"])", outcomes.result("rpc"), outcomes.failure("rpc"));
        loopback->res("kvs::subscribe", R"(["k"])", outcomes.result("res"), outcomes.failure("res"));
        std::vector<std::string> sent;
        for (auto const& call : endpoint->calls)
            sent.push_back(call.kind + " " + call.addr.addr() + " " + call.params);
        ASSERT_EQ(sent.size(), 8u);
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3),
            (std::vector<std::string> { "rpc server/loopback::echo []", R"(rpc server/loopback::echo ["a"])",
                R"(rpc server/loopback::echo ["a","b"])" }));
        EXPECT_EQ(sent[4], R"(res server/loopback::echoMultiple ["m",2])");
        EXPECT_EQ(sent[5], "rpc peer-9/loopback::echo_wo_args []");
        EXPECT_EQ(sent[6], R"(rpc server/kvs::get ["k"])");
        EXPECT_EQ(sent[7], R"(res server/kvs::subscribe ["k"])");
        // A peer that echoes the params answers each call with them.
        for (size_t i = 0; i < 4; ++i)
            endpoint->answer(i, endpoint->calls[i].params);
        endpoint->answer(4, R"(["m"])");
        endpoint->answer(4, R"(["m"])");
        endpoint->fail(4, hx::sl_EndOfStream);
        endpoint->answer(5, "[]");
        endpoint->answer(6, "[1]");
        endpoint->answer(7, "[2]");
        endpoint->fail(7, hx::sl_ConnectionClosed);
    });
    EXPECT_EQ(outcomes.lines(),
        (std::vector<std::string> { "echo", "text a", "two ab", "same map", "multiple m", "multiple m",
            "multiple error " + std::to_string(int(hx::sl_EndOfStream)), "client", "rpc result [1]", "res result [2]",
            "res " + errorText(hx::sl_ConnectionClosed) }));
}

TEST_F(EchoServicesTest, AnswersWithoutTheExpectedValuesAreNotDelivered)
{
    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        run([&] {
            loopback->echo(
                "a", "b", [&](std::string const&, std::string const&) { outcomes.add("two"); },
                outcomes.failure("two"));
            loopback->echoMultiple(
                "m", 2, [&](std::string const& text) { outcomes.add("multiple " + text); },
                outcomes.failure("multiple"));
            endpoint->answer(0, R"(["a"])");
            endpoint->answer(1, "[5]");
            endpoint->answer(1, R"(["m"])");
        });
    });
    EXPECT_NE(logged.find(R"(could not decode '["a"]')"), std::string::npos) << logged;
    // The short one-shot answer ends its call with an error; the notification is dropped.
    EXPECT_EQ(
        outcomes.lines(), (std::vector<std::string> { "two " + errorText(hx::sl_DataContentError), "multiple m" }));
}

TEST_F(EchoServicesTest, KeepAliveEchoesAtOnceWhenEnabledRightAfterCreation)
{
    run([&] {
        keepAlive = repository->instance<KeepAliveService>();
        // A period far beyond the wait: the first regular tick falls anywhere within it, so an
        // echo inside the wait is the one sent at once.
        keepAlive->enable(60000);
        EXPECT_TRUE(keepAlive->isEnabled());
    });
    ASSERT_TRUE(hx::test::eventually([&] { return echoes() >= 1; }, 2000));
    EXPECT_EQ(callsTo(cEcho)[0].params, "[]");
}

TEST_F(EchoServicesTest, KeepAliveRunsAtTheNewPeriodAndStopsWhenDisabled)
{
    run([&] { keepAlive = repository->instance<KeepAliveService>(); });
    // The tick of the start finds the service disabled.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(echoes(), 0u);
    uint32_t const period = 300;
    run([&] { keepAlive->enable(period); });
    ASSERT_TRUE(hx::test::eventually([&] { return echoes() >= 1; }, 2000));
    ASSERT_TRUE(hx::test::eventually([&] { return echoes() >= 7; }, 20 * period));
    // After the first regular tick, one echo per period (in ticks of 16 ms), whatever came back.
    // The ticks keep to their plan, so a tick a busy machine runs late shortens the three periods
    // that start with it and lengthens those that end with it: of three such spans, the longest
    // must reach three periods and the shortest must not run far past them.
    auto const calls = callsTo(cEcho);
    uint64_t longest = 0;
    uint64_t shortest = UINT64_MAX;
    for (size_t first = 1; first + 3 < 7; ++first) {
        uint64_t const span = calls[first + 3].atMs - calls[first].atMs;
        longest = std::max(longest, span);
        shortest = std::min(shortest, span);
    }
    EXPECT_GE(longest, 3 * period - 40);
    EXPECT_LE(shortest, 3 * (period + 150));
    run([&] {
        for (size_t i = 0; i < endpoint->calls.size(); ++i)
            i % 2 == 0 ? endpoint->answer(i, "[]") : endpoint->fail(i, hx::sl_NotConnectedToServer);
        EXPECT_TRUE(keepAlive->isEnabled());
        EXPECT_GT(keepAlive->echoesAnswered(), 0u);
        EXPECT_GT(keepAlive->echoesFailed(), 0u);
        keepAlive->disable();
        EXPECT_FALSE(keepAlive->isEnabled());
    });
    size_t const atDisable = echoes();
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * period));
    EXPECT_EQ(echoes(), atDisable);
}

TEST_F(EchoServicesTest, AfterShutdownNoTickAndNoEchoOutcomeReachesTheKeepAlive)
{
    run([&] {
        keepAlive = repository->instance<KeepAliveService>();
        keepAlive->enable(100);
    });
    ASSERT_TRUE(hx::test::eventually([&] { return echoes() >= 2; }, 2000));
    size_t sent = 0;
    run([&] {
        // The keep-alive shuts down before the RPC service ends the pending echoes: they must not count.
        uint32_t const failedBefore = keepAlive->echoesFailed();
        repository->shutdownServices();
        EXPECT_EQ(keepAlive->echoesFailed(), failedBefore);
        keepAlive->enable(100);
        sent = endpoint->calls.size();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(echoes(), sent);
}

// Two programs over the stand-in: one echoes to the server and to the other, whose loopback
// service answers; the keep-alive echo shows in the server's log at its period.
TEST(EchoServicesWithTheStandIn, EchoesReachTheServerAndThePeerAndKeepAliveKeepsItsPeriod)
{
    Outcomes outcomes;
    hx::test::GatewaySocks gateway;
    hx::test::Client peer(gateway.socks(), gateway.factory());
    hx::test::Client client(gateway.socks(), gateway.factory());
    ServicesOnClient peerServices(peer);
    ServicesOnClient services(client);
    SmartPtr<LoopbackService> loopback;
    client.run([&] {
        loopback = services.repository->instance<LoopbackService>();
        services.extra.push_back(loopback.get());
        // Not connected yet: the RPC service's error.
        loopback->echo([&] { outcomes.add("early"); }, outcomes.failure("early"));
    });
    peer.run([&] { peerServices.extra.push_back(peerServices.repository->instance<LoopbackService>().get()); });
    ASSERT_TRUE(outcomes.reach(1));
    EXPECT_EQ(outcomes.lines()[0], "early " + errorText(hx::sl_NotConnectedToServer));
    ASSERT_TRUE(peer.connect());
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(hx::test::eventually([&] { return services.connected() && peerServices.connected(); }, 30000));
    std::string const peerHome = peerServices.home();

    client.run([&] {
        loopback->echo(
            "a", "b", [&](std::string const& one, std::string const& two) { outcomes.add(one + two); },
            outcomes.failure("two"));
        loopback->echoMultiple(
            "m", 2, [&](std::string const& text) { outcomes.add("multiple " + text); }, outcomes.failure("multiple"));
        loopback->echo2client(
            peerHome, [&] { outcomes.add("peer"); }, outcomes.failure("peer"));
        // The peer's own handler caps a count that is too large.
        services.rpc->res2client(
            middleware::Addr(peerHome, "loopback::echoMultiple"), R"(["c",4000000000])",
            [&](std::string const&) { outcomes.add("capped"); }, outcomes.failure("capped"));
    });
    size_t const expected = 1 + 1 + 3 + 1 + LoopbackService::cMaxEchoAnswers + 1;
    ASSERT_TRUE(outcomes.reach(expected, 60000));
    std::vector<std::string> const lines = outcomes.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ab"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "multiple m"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "multiple " + errorText(hx::sl_EndOfStream)), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "peer"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "capped"), long(LoopbackService::cMaxEchoAnswers));
    EXPECT_EQ(lines.back(), "capped " + errorText(hx::sl_EndOfStream));

    uint32_t const period = 1000;
    client.run([&] {
        SmartPtr<KeepAliveService> keepAlive = services.repository->instance<KeepAliveService>();
        services.extra.push_back(keepAlive.get());
        keepAlive->enable(period);
    });
    std::string const home = services.home();
    ASSERT_TRUE(hx::test::eventually(
        [&] { return hx::test::logLinesWithTimes(gateway.mServer, " echo from " + home).size() >= 8; }, 30000))
        << gateway.mServer.log();
    auto const echoes = hx::test::logLinesWithTimes(gateway.mServer, " echo from " + home);
    // Before the regular ticks: the echo of "a" and "b", the tick of the start and the one of
    // enable (made in the same turn); the first regular tick comes at any phase, the rest keep
    // the period. The ticks keep to the layer timer's grid, so one that a busy machine delays
    // shortens the next gap as much as it lengthened its own: the mean of four gaps holds the
    // period, a single gap does not.
    size_t const last = echoes.size() - 1;
    int64_t const meanGap = (echoes[last].atMs - echoes[last - 4].atMs) / 4;
    EXPECT_GE(meanGap, int64_t(period) - 100);
    EXPECT_LE(meanGap, int64_t(period) + 300);
}

} // namespace
