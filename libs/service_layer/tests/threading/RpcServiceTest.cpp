#include "hx_test/ServiceTestPeers.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"

#include "network/AuthService.h"

#include "time/Time.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <fstream>
#include <regex>

using namespace service;
using hx::test::FakeRpcEndpoint;
using hx::test::logLines;
using hx::test::ServicesOnClient;

namespace {

constexpr char cBind[] = "auth::bindEndpoint";
constexpr char cTime[] = "utils::getServerTime";

// The RPC service over a fake endpoint; the bind back-off is shortened so the tests run fast.
struct RpcServiceTest : testing::Test, hx::test::ServicesOnFakeEndpoint {
    void start(std::string const& predefinedName = "") { ServicesOnFakeEndpoint::start(predefinedName, retry); }
    int state()
    {
        int value = -1;
        run([&] { value = rpc->connectionState(); });
        return value;
    }
    std::string home()
    {
        std::string value;
        run([&] { value = rpc->home(); });
        return value;
    }
    // The bind requests' [name, lock code] pairs, in order.
    std::vector<std::pair<std::string, std::string>> binds()
    {
        std::vector<std::pair<std::string, std::string>> found;
        for (auto const& call : callsTo(cBind)) {
            auto const params = nlohmann::json::parse(call.params);
            found.emplace_back(params.at(0).get<std::string>(), params.at(1).get<std::string>());
        }
        return found;
    }
    std::string rootName()
    {
        std::string name;
        run([&] { name = hx::test::rootNameOf(*rpc); });
        return name;
    }
    // A new connection whose time request gets this answer.
    bool answerTimeOnReconnect(std::string const& result)
    {
        change(false, false);
        change(false, true);
        return answer(cTime, callsTo(cTime).size(), result);
    }
    // Milliseconds between the service's idea of the server clock and the given clock.
    int64_t serverClockMinus(int64_t clockMs)
    {
        int64_t value = 0;
        run([&] { value = rpc->currentServerTime().toPosixValueMs() - clockMs; });
        return value;
    }

    RpcServiceImpl::BindRetry retry { 6, 40, 160 };
};

int64_t wallClockMs()
{
    return hx::time::DateTime::Current().toPosixValueMs();
}

TEST(RpcServiceNames, SuggestionsGrowByOneDigitEveryTwoAttempts)
{
    std::vector<size_t> const digits = { 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5 };
    for (uint32_t attempt = 0; attempt < digits.size(); ++attempt) {
        std::string const name = RpcServiceImpl::suggestName("mymac.$1f4", attempt);
        if (attempt == 0) {
            EXPECT_EQ(name, "mymac.$1f4");
            continue;
        }
        std::string const expected = "mymac\\.\\$1f4_[0-8]{" + std::to_string(digits[attempt]) + "}";
        EXPECT_TRUE(std::regex_match(name, std::regex(expected))) << attempt << ": " << name;
    }
}

TEST(RpcServiceNames, RetryPausesDoubleUpToTheLimit)
{
    RpcServiceImpl::BindRetry const retry { 12, 100, 5000 };
    std::vector<uint32_t> const pauses = { 100, 200, 400, 800, 1600, 3200, 5000, 5000, 5000 };
    for (uint32_t attempt = 1; attempt <= pauses.size(); ++attempt)
        EXPECT_EQ(RpcServiceImpl::retryDelayMs(retry, attempt), pauses[attempt - 1]) << attempt;
    EXPECT_EQ(RpcServiceImpl::retryDelayMs(RpcServiceImpl::BindRetry { 12, 100, 5000 }, 4000), 5000u);
}

TEST(RpcServiceNames, ProcessStartTimeLeavesZeroTimePartsEmpty)
{
    int64_t const saved = hx::time::getProcessStartTime();
    struct Row {
        int day, month, hour, minute, second;
        char const* text;
    };
    for (Row const& row : { Row { 5, 2, 0, 7, 0, "5_Mar__7_" }, Row { 31, 11, 23, 59, 58, "31_Dec_23_59_58" },
             Row { 1, 0, 10, 0, 3, "1_Jan_10__3" } }) {
        tm local {};
        local.tm_year = 114;
        local.tm_mon = row.month;
        local.tm_mday = row.day;
        local.tm_hour = row.hour;
        local.tm_min = row.minute;
        local.tm_sec = row.second;
        local.tm_isdst = -1;
        hx::time::getProcessStartTime() = mktime(&local);
        EXPECT_EQ(getProcessStartTimeAsString(), row.text);
    }
    hx::time::getProcessStartTime() = saved;
}

TEST_F(RpcServiceTest, FirstConnectionReadsTheTimeAndBindsTheRootName)
{
    start();
    run([&] {
        EXPECT_EQ(endpoint->timeOutMs, RpcServiceImpl::cDefaultTimeOutMs);
        EXPECT_FALSE(rpc->useEndpointnameAsHome());
    });
    EXPECT_EQ(state(), RpcServiceImpl::cNotConnected);
    change(true, false);
    EXPECT_EQ(state(), RpcServiceImpl::cEndpointConnecting);
    change(false, true);
    EXPECT_EQ(state(), RpcServiceImpl::cBindingName);
    run([&] {
        EXPECT_TRUE(rpc->isConnecting());
        EXPECT_FALSE(rpc->isConnected());
        ASSERT_EQ(endpoint->calls.size(), 2u);
        // The time first, then the name, both to the server's home.
        EXPECT_EQ(endpoint->calls[0].addr.addr(), "server/utils::getServerTime");
        EXPECT_EQ(endpoint->calls[0].params, "[]");
        EXPECT_EQ(endpoint->calls[1].addr.addr(), "server/auth::bindEndpoint");
    });
    auto const requested = binds();
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].first, rootName());
    EXPECT_TRUE(std::regex_match(requested[0].second, std::regex("[0-9a-z]{8}"))) << requested[0].second;
    ASSERT_TRUE(answer(cBind, 1, "[]"));
    EXPECT_EQ(state(), RpcServiceImpl::cConnected);
    EXPECT_EQ(home(), rootName());
    run([&] {
        EXPECT_TRUE(rpc->isConnected());
        EXPECT_EQ(rpc->sentMsgs(), 11u);
        EXPECT_EQ(rpc->recMsgs(), 12u);
    });
}

TEST_F(RpcServiceTest, ChangesAreAnnouncedToListeners)
{
    start();
    std::atomic<int> heard { 0 };
    struct Listener : hx::delegate::CallBack {
        explicit Listener(std::atomic<int>& count)
            : heard(count)
        {
        }
        ~Listener() override { disconnect_all(); }
        void onChange() { ++heard; }
        std::atomic<int>& heard;
    } listener(heard);
    run([&] { rpc->changeSignal().connect(&listener, &Listener::onChange); });
    change(false, true);
    ASSERT_TRUE(answer(cBind, 1, "[]"));
    EXPECT_TRUE(hx::test::eventually([&] { return heard.load() >= 1; }, 5000));
    int const afterBind = heard.load();
    change(false, false);
    EXPECT_TRUE(hx::test::eventually([&] { return heard.load() > afterBind; }, 5000));
    run([&] { rpc->changeSignal().disconnect(&listener); });
}

TEST_F(RpcServiceTest, HeldNamesAreRetriedWithSuggestionsAfterGrowingPausesUpToTheCap)
{
    start();
    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        change(false, true);
        for (size_t n = 1; n <= retry.attempts; ++n)
            ASSERT_TRUE(fail(cBind, n, hx::dl_WrongLockCode)) << n;
        // The last refusal ends the binding: nothing more is asked.
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * retry.maxDelayMs));
    });
    auto const requested = binds();
    ASSERT_EQ(requested.size(), retry.attempts);
    std::string const root = rootName();
    EXPECT_EQ(requested[0].first, root);
    for (size_t n = 1; n < requested.size(); ++n) {
        EXPECT_EQ(requested[n].second, requested[0].second) << "one lock code for every attempt";
        std::string const& name = requested[n].first;
        ASSERT_EQ(name.rfind(root + "_", 0), 0u) << name;
        std::string const digits = "[0-8]{" + std::to_string(std::min<size_t>((n + 1) / 2, 5)) + "}";
        EXPECT_TRUE(std::regex_match(name.substr(root.size() + 1), std::regex(digits))) << name;
    }
    // Each retry waited at least its pause (less one layer-timer tick of rounding).
    auto const calls = callsTo(cBind);
    for (uint32_t n = 1; n < calls.size(); ++n)
        EXPECT_GE(calls[n].atMs - calls[n - 1].atMs + 16, RpcServiceImpl::retryDelayMs(retry, n)) << n;
    EXPECT_NE(logged.find("stop retryBindEndpointName due to: dl_WrongLockCode"), std::string::npos) << logged;
    EXPECT_EQ(state(), RpcServiceImpl::cBindingName);
    EXPECT_EQ(home(), "");
}

TEST_F(RpcServiceTest, ASuggestionThatIsFreeBecomesTheHome)
{
    start();
    change(false, true);
    ASSERT_TRUE(fail(cBind, 1, hx::dl_WrongLockCode));
    ASSERT_TRUE(fail(cBind, 2, hx::dl_WrongLockCode));
    ASSERT_TRUE(answer(cBind, 3, "[]"));
    auto const requested = binds();
    ASSERT_EQ(requested.size(), 3u);
    EXPECT_EQ(state(), RpcServiceImpl::cConnected);
    EXPECT_EQ(home(), requested[2].first);
    EXPECT_NE(home(), rootName());
}

TEST_F(RpcServiceTest, AnyOtherBindErrorStopsUntilTheEndpointChanges)
{
    start();
    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([&] {
        change(false, true);
        ASSERT_TRUE(fail(cBind, 1, hx::hx_WrongParameter));
        // Still connected: nothing new is asked.
        change(false, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * retry.maxDelayMs));
    });
    EXPECT_NE(logged.find("stop retryBindEndpointName due to: hx_WrongParameter"), std::string::npos) << logged;
    EXPECT_EQ(binds().size(), 1u);
    EXPECT_EQ(state(), RpcServiceImpl::cBindingName);
    run([&] { EXPECT_TRUE(rpc->isConnecting()); });
    // A connect attempt and a new connection bind again: the root name, the same lock code.
    change(true, false);
    change(false, true);
    auto const requested = binds();
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[1], requested[0]);
}

TEST_F(RpcServiceTest, ReconnectAsksForTheNameBoundBeforeWithTheSameLockCode)
{
    start();
    change(false, true);
    ASSERT_TRUE(fail(cBind, 1, hx::dl_WrongLockCode));
    ASSERT_TRUE(answer(cBind, 2, "[]"));
    std::string const bound = home();
    change(false, false);
    EXPECT_EQ(state(), RpcServiceImpl::cNotConnected);
    EXPECT_EQ(home(), bound);
    change(false, true);
    EXPECT_EQ(callsTo(cTime).size(), 2u);
    auto const requested = binds();
    ASSERT_EQ(requested.size(), 3u);
    EXPECT_EQ(requested[2].first, bound);
    EXPECT_EQ(requested[2].second, requested[0].second);
    // Refused now, it falls back to suggestions from the root name.
    ASSERT_TRUE(fail(cBind, 3, hx::dl_WrongLockCode));
    ASSERT_TRUE(hx::test::eventually([&] { return binds().size() == 4; }, 5000));
    EXPECT_EQ(binds()[3].first.rfind(rootName() + "_", 0), 0u) << binds()[3].first;
}

TEST_F(RpcServiceTest, ReconnectWithoutABoundNameAsksForTheRootNameAgain)
{
    start();
    change(false, true);
    change(false, false);
    change(false, true);
    auto const requested = binds();
    ASSERT_EQ(requested.size(), 2u);
    EXPECT_EQ(requested[1], requested[0]);
}

TEST_F(RpcServiceTest, ABindAnswerAfterTheConnectionWentChangesNothing)
{
    start();
    change(false, true);
    change(false, false);
    ASSERT_TRUE(answer(cBind, 1, "[]"));
    EXPECT_EQ(state(), RpcServiceImpl::cNotConnected);
    EXPECT_EQ(home(), "");
    // Neither does a refusal: no retry is planned for a connection that is gone.
    change(false, true);
    change(true, false);
    ASSERT_TRUE(fail(cBind, 2, hx::dl_WrongLockCode));
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * retry.maxDelayMs));
    EXPECT_EQ(binds().size(), 2u);
}

TEST_F(RpcServiceTest, ConnectingAndConnectedAtOnceCountsAsConnecting)
{
    start();
    change(true, true);
    EXPECT_EQ(state(), RpcServiceImpl::cEndpointConnecting);
    EXPECT_TRUE(binds().empty());
}

TEST_F(RpcServiceTest, AnEndpointWithANameKeepsItWithoutBinding)
{
    start("given-name");
    run([&] {
        EXPECT_TRUE(rpc->useEndpointnameAsHome());
        EXPECT_TRUE(rpc->usePredefinedNameAsHome());
    });
    change(false, true);
    EXPECT_EQ(state(), RpcServiceImpl::cConnected);
    EXPECT_EQ(home(), "given-name");
    EXPECT_EQ(callsTo(cTime).size(), 1u);
    EXPECT_TRUE(binds().empty());
}

TEST_F(RpcServiceTest, ServerClockFollowsTheServerElseTheLocalClock)
{
    start();
    // No server time yet: the local wall clock, not 1970 plus the uptime.
    EXPECT_LT(std::abs(serverClockMinus(wallClockMs())), 1000);
    change(false, true);
    ASSERT_TRUE(answer(cTime, 1, R"(["2030-01-02T03:04:05Z",250])"));
    bool ok = false;
    int64_t const server = hx::time::DateTime::FromISO8601("2030-01-02T03:04:05Z", ok, false).toPosixValueMs() + 250;
    ASSERT_TRUE(ok);
    // Measured right after the answer: the server's time plus what has run since.
    EXPECT_LT(std::abs(serverClockMinus(server)), 1000);
    ASSERT_TRUE(answer(cBind, 1, "[]"));
    run([&] { EXPECT_LT(std::abs(rpc->connectServerTime().toPosixValueMs() - server), 1000); });

    // An answer that does not decode changes nothing.
    ASSERT_TRUE(answerTimeOnReconnect(R"([1])"));
    EXPECT_LT(std::abs(serverClockMinus(server)), 1000);

    // A date that does not read, one no clock shows, or no answer, falls back from the server's
    // clock to the local one.
    hx::test::LogCapture capture;
    for (std::string const& unreadable :
        { std::string("not a date"), std::string("2030777777-01-02T03:04:05Z"), std::string() }) {
        ASSERT_TRUE(answerTimeOnReconnect(R"(["2030-01-02T03:04:05Z",250])"));
        EXPECT_LT(std::abs(serverClockMinus(server)), 1000);
        ASSERT_TRUE(answerTimeOnReconnect(nlohmann::json::array({ unreadable, 0 }).dump()));
        EXPECT_LT(std::abs(serverClockMinus(wallClockMs())), 1000) << unreadable;
    }
    ASSERT_TRUE(answerTimeOnReconnect(R"(["2030-01-02T03:04:05Z",250])"));
    change(false, false);
    change(false, true);
    std::string const logged
        = hx::test::LogCapture::loggedBy([&] { ASSERT_TRUE(fail(cTime, callsTo(cTime).size(), hx::sl_TimeOut)); });
    EXPECT_NE(logged.find("onGetInitialServerDateFailed failed due to: sl_TimeOut"), std::string::npos) << logged;
    EXPECT_LT(std::abs(serverClockMinus(wallClockMs())), 1000);
}

TEST_F(RpcServiceTest, CallsGoThroughTheEndpointAndFailOnceItIsGone)
{
    start();
    std::vector<std::string> outcomes;
    run([&] {
        auto failure = [&](hx::ErrorID error) { outcomes.push_back("error " + std::to_string(error)); };
        auto result = [&](std::string const& text) { outcomes.push_back("result " + text); };
        rpc->rpc2server("kvs::get", R"(["k"])", result, failure);
        rpc->res2server("kvs::subscribe", R"(["k"])", result, failure);
        rpc->rpc2client(middleware::Addr("peer-1/loopback::echo"), "[]", result, failure);
        rpc->res2client(middleware::Addr("peer-2", "loopback::echoMultiple"), R"(["t",2])", result, failure);
        rpc->setTimeOutMs(700);
        ASSERT_EQ(endpoint->calls.size(), 4u);
        std::vector<std::string> seen;
        for (auto const& call : endpoint->calls)
            seen.push_back(call.kind + " " + call.addr.addr() + " " + call.params);
        EXPECT_EQ(seen,
            (std::vector<std::string> { R"(rpc server/kvs::get ["k"])", R"(res server/kvs::subscribe ["k"])",
                "rpc peer-1/loopback::echo []", R"(res peer-2/loopback::echoMultiple ["t",2])" }));
        EXPECT_EQ(endpoint->timeOutMs, 700u);
        endpoint->answer(0, "[1]");
    });
    // Shutting down ends the endpoint's open calls; later calls still hear once.
    run([&] {
        repository->shutdownServices();
        EXPECT_TRUE(endpoint->isShuttingDown());
        EXPECT_EQ(rpc->home(), "");
        rpc->rpc2server(
            "kvs::get", "[]", [&](std::string const&) { outcomes.push_back("late result"); },
            [&](hx::ErrorID error) { outcomes.push_back("late error " + std::to_string(error)); });
    });
    run([] {});
    std::string const finishing = std::to_string(hx::sl_ObjectIsFinishing);
    EXPECT_EQ(outcomes,
        (std::vector<std::string> { "result [1]", "error " + finishing, "error " + finishing, "error " + finishing,
            "late error " + finishing }));
}

TEST(RpcServiceWithTheStandIn, BindsTheRootNameOrASuggestionWhenItIsHeldAndServesTheClients)
{
    hx::test::Outcomes outcomes;
    hx::test::GatewaySocks gateway;
    // The first program of this process binds the root name.
    hx::test::Client first(gateway.socks(), gateway.factory());
    ServicesOnClient firstServices(first);
    std::string const root = firstServices.rootName();
    ASSERT_TRUE(first.connect());
    ASSERT_TRUE(hx::test::eventually([&] { return firstServices.connected(); }, 30000)) << gateway.mServer.log();
    EXPECT_EQ(firstServices.home(), root);
    EXPECT_EQ(logLines(gateway.mServer, " " + root), std::vector<std::string> { "bound " + root });

    // Another program holds every one-digit suggestion; a second one of this process, with its own
    // lock code, finds the root name held too.
    hx::test::Client other(gateway.socks(), gateway.factory());
    ASSERT_TRUE(other.connect());
    for (char digit = '0'; digit <= '8'; ++digit)
        ASSERT_TRUE(other.bind(root + "_" + digit)) << digit;
    hx::test::Client client(gateway.socks(), gateway.factory());
    ServicesOnClient services(client);
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(hx::test::eventually([&] { return services.connected(); }, 30000)) << gateway.mServer.log();
    std::string const home = services.home();
    ASSERT_EQ(home.rfind(root + "_", 0), 0u) << home;
    EXPECT_TRUE(std::regex_match(home.substr(root.size() + 1), std::regex("[0-8]{2}"))) << home;
    // The server saw the root name and two one-digit suggestions refused, then bound the third.
    std::vector<std::string> const refused = logLines(gateway.mServer, ": held under another lock code");
    ASSERT_EQ(refused.size(), 3u) << gateway.mServer.log();
    EXPECT_EQ(refused[0], "refused " + root + ": held under another lock code");
    for (size_t n = 1; n < 3; ++n)
        EXPECT_TRUE(std::regex_match(refused[n].substr(8 + root.size()), std::regex("_[0-8]: held under.*")))
            << refused[n];
    EXPECT_EQ(logLines(gateway.mServer, " " + home), std::vector<std::string> { "bound " + home });
    client.run([&] {
        EXPECT_LT(std::abs(services.rpc->currentServerTime().toPosixValueMs()
                      - hx::time::DateTime::Current().toPosixValueMs()),
            2000);
    });

    // The server's client services take the RPC service as their server calls.
    std::ifstream accountsFile(gateway.mServer["ACCOUNTS_FILE"]);
    std::string const company = nlohmann::json::parse(accountsFile)["accounts"][0]["companyId"];
    client.run([&] {
        SmartPtr<AuthService> auth(new AuthService(services.rpc.get()));
        services.extra.push_back(auth.get());
        auth->onCreationDone();
        EXPECT_TRUE(auth->isWorking());
        auth->identifyCompany(
            company, [&](SmartPtr<CompanyProperties> const&) { outcomes.add("identified"); },
            outcomes.failure("identify"));
    });
    ASSERT_TRUE(outcomes.reach(1));
    EXPECT_EQ(outcomes.lines()[0], "identified");
}

} // namespace
