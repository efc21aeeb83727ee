#include "NetworkServiceFixture.h"

#include "hx_test/Eventually.h"
#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"

#include "Serialization.h"
#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"
#include "plumo_rand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

using hx::test::Answers;
using service::ProxySettings;
using Protected = service::NetworkConnectionService_w_ServerOverloadProtection;
using vorna::VersionInfo;

namespace {

using hx::test::gatewayAt;

TEST(ServerCheckAnswer, ReadsTheVerdictAgainstTheOwnVersion)
{
    VersionInfo const own("5.2.0.0");
    struct Row {
        char const* answer;
        hx::ErrorID verdict;
        uint32_t seconds = 0;
    };
    for (Row const& row : std::initializer_list<Row> {
             { R"(["ok",[]])", hx::NoError },
             { R"(["ok",["5.0","6.0"]])", hx::NoError },
             { R"(["ok",["5.2.0.0","5.2.0.0"]])", hx::NoError },
             { R"(["ok",["1.0","9.0"],"further"])", hx::NoError },
             { R"(["ok",["5.3","9.0"]])", hx::sl_ProtocollVersionToOld },
             { R"(["ok",["1.0","5.1.9"]])", hx::sl_ProtocollVersionToNew },
             { R"(["ok",["*","*"]])", hx::NoError },
             { R"(["ok",["*","9.0"]])", hx::NoError },
             { R"(["ok",["1.0","*"]])", hx::NoError },
             { R"(["ok",["9.0","*"]])", hx::sl_ProtocollVersionToOld },
             { R"(["try again within seconds",30,"maintenance"])", hx::sl_ServerOverload, 30 },
             { R"(["try again within seconds",0,""])", hx::sl_ServerOverload, 0 },
             { R"(["maintenance"])", hx::hx_CouldNotReadFile },
             { R"([""])", hx::hx_CouldNotReadFile },
             { "", hx::hx_CouldNotReadFile },
             // Answers that do not read are errors too.
             { "not json", hx::hx_CouldNotReadFile },
             { R"({"status":"ok"})", hx::hx_CouldNotReadFile },
             { "[]", hx::hx_CouldNotReadFile },
             { "[42]", hx::hx_CouldNotReadFile },
             { R"(["ok"])", hx::hx_CouldNotReadFile },
             { R"(["ok","5.0"])", hx::hx_CouldNotReadFile },
             { R"(["ok",["5.0"]])", hx::hx_CouldNotReadFile },
             { R"(["ok",[5,6]])", hx::hx_CouldNotReadFile },
             { R"(["try again within seconds"])", hx::hx_CouldNotReadFile },
             { R"(["try again within seconds",30])", hx::hx_CouldNotReadFile },
             { R"(["try again within seconds","30","x"])", hx::hx_CouldNotReadFile },
             { R"(["try again within seconds",2.5,"x"])", hx::hx_CouldNotReadFile },
             { R"(["try again within seconds",-1,"x"])", hx::hx_CouldNotReadFile },
             { R"(["try again within seconds",4294967296,"x"])", hx::hx_CouldNotReadFile },
             { R"(["try again within seconds",18446744073709551615,"x"])", hx::hx_CouldNotReadFile },
         }) {
        Protected::ServerInfo const info = Protected::readServerInfo(row.answer, own);
        EXPECT_EQ(info.mVerdict, row.verdict) << row.answer;
        EXPECT_EQ(info.mSeconds, row.seconds) << row.answer;
    }
}

TEST(ServerCheckAnswer, TheAnyVersionOfTheProgramPassesEveryRange)
{
    EXPECT_EQ(Protected::readServerInfo(R"(["ok",["9.0","9.1"]])", VersionInfo("*")).mVerdict, hx::NoError);
    EXPECT_EQ(Protected::readServerInfo(R"(["ok",["0.1","0.2"]])", VersionInfo("*")).mVerdict, hx::NoError);
}

TEST(ServerCheckAnswer, WaitingTimeIsTenSecondsPlusAWholeRandomShareOfTheDemand)
{
    hx::plumo_rand random = hx::plumo_rand::createWithSeed(7);
    EXPECT_EQ(Protected::waitingTimeMs(0, random), 10000u);
    std::set<uint64_t> seen;
    for (int draw = 0; draw < 300; ++draw) {
        uint64_t const ms = Protected::waitingTimeMs(30, random);
        EXPECT_GE(ms, 10000u);
        EXPECT_LE(ms, 39000u);
        EXPECT_EQ(ms % 1000, 0u);
        seen.insert(ms);
    }
    EXPECT_GT(seen.size(), 20u) << "the share is not drawn";
    EXPECT_EQ(Protected::waitingTimeMs(1, random), 10000u);
}

// The alive answers served over HTTP (python's file server) behind a real SOCKS5 server
// (microsocks), which the fake gateway connection hands out as its SOCKS5 port. The file server
// binds a port of the system's choosing and writes it down: a port picked beforehand could be
// taken meanwhile by a listener of the service under test, which starts far sooner than python.
constexpr char const* cServeOnAnyPort = R"(import functools, http.server, os, sys
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
    functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1]))
with open(sys.argv[2] + ".new", "w") as port:
    port.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".new", sys.argv[2])
server.serve_forever()
)";

struct AliveServer {
    hx::test::TempDir files;
    hx::test::TempDir run;
    int webPort = 0;
    int socksPort = hx::test::freePort();
    hx::test::Peer web { { "python3", "-c", cServeOnAnyPort, files.path().string(), (run.path() / "port").string() } };
    hx::test::Peer socks { { "microsocks", "-i", "127.0.0.1", "-p", std::to_string(socksPort) } };

    bool up()
    {
        bool const listening
            = hx::test::eventually([&] { return std::filesystem::exists(run.path() / "port"); }, 20000);
        if (listening)
            webPort = std::stoi(hx::test::readFile(run.path() / "port"));
        return listening
            && hx::test::eventually(
                [&] { return hx::test::portAccepts(webPort) && hx::test::portAccepts(socksPort); }, 20000);
    }
    // The URL of a new file that holds the answer.
    std::string serve(std::string const& answer)
    {
        std::string const name = "check" + std::to_string(++mFiles) + ".json";
        hx::test::writeFile(files.path() / name, answer);
        return "http://127.0.0.1:" + std::to_string(webPort) + "/" + name;
    }

private:
    int mFiles = 0;
};

using FakeService = hx::test::FakeNetworkService<Protected>;

// A service whose clock the test sets.
struct Checked : FakeService {
    explicit Checked(AliveServer& alive)
        : mAlive(alive)
    {
        run([&] { service->setClock([this] { return now.load(); }); });
        ready();
    }
    // Brings the running attempt's tunnel up with the SOCKS5 server; the check then runs.
    void tunnelUp()
    {
        run([&] { fake->succeed(); });
        run([&] { fake->openSocks(mAlive.socksPort); });
    }
    void connect(Answers& answers, std::string const& tag, sl::Url_w_SSH_Auth const& server = gatewayAt("gw.test"))
    {
        run([&] { service->connect(server, ProxySettings(), answers.success(tag), answers.failure(tag)); });
    }
    size_t gatewayConnects()
    {
        size_t count = 0;
        run([&] { count = fake->mConnects.size(); });
        return count;
    }

    AliveServer& mAlive;
    std::atomic<uint64_t> now { 1000000 };
};

// Downloads need the serialization library started, as the program does.
struct ServerOverloadProtection : testing::Test {
    void SetUp() override { sl::InitializeSerialization(); }
    void TearDown() override { sl::ReleaseSerialization(); }
};

bool answered(Answers& answers, size_t count)
{
    return hx::test::eventually([&] { return answers.lines().size() >= count; }, 30000);
}

// An "ok" answer whose range runs from the major version shifted by lowOffset to the one shifted
// by highOffset (each with minor version 1, so that no bound is the any-version).
std::string versionRangeAround(int lowOffset, int highOffset)
{
    int const major = Protected::ownVersion().part(0);
    auto bound = [&](int offset) { return std::to_string(major + offset) + ".1"; };
    return R"(["ok",[")" + bound(lowOffset) + R"(",")" + bound(highOffset) + R"("]])";
}

TEST_F(ServerOverloadProtection, TheAliveAnswerDecidesTheConnect)
{
    AliveServer alive;
    ASSERT_TRUE(alive.up());
    ASSERT_GE(Protected::ownVersion().part(0), 1) << "the ranges below need a major version above 0";
    std::string const own = Protected::ownVersion().asString();
    struct Row {
        std::string answer;
        std::string result;
    };
    for (Row const& row : std::vector<Row> {
             { R"(["ok",[]])", "a ok" },
             { R"(["ok",[")" + own + R"(",")" + own + R"("]])", "a ok" },
             { versionRangeAround(-1, 1), "a ok" },
             { versionRangeAround(1, 2), "a 100103" },
             { versionRangeAround(-1, -1), "a 100102" },
             { R"(["closed for the night"])", "a 100502" },
             { "", "a 100502" },
             { R"(["ok",["1.0"]])", "a 100502" },
             { "<html>busy</html>", "a 100502" },
             // An answer over the check's cap is the download's error, however well it reads.
             { R"(["ok",[]])" + std::string(Protected::cServerCheckMaxBytes, ' '), "a 100002" },
         }) {
        SCOPED_TRACE(row.answer.substr(0, 80));
        Checked net(alive);
        Answers answers(net.ownerId());
        std::string const url = alive.serve(row.answer);
        net.run([&] { net.service->setServerCheckUrl(url); });
        net.connect(answers, "a");
        net.tunnelUp();
        ASSERT_TRUE(answered(answers, 1));
        EXPECT_EQ(answers.lines(), std::vector<std::string> { row.result });
        EXPECT_TRUE(answers.allOnOwner());
        bool const passed = row.result == "a ok";
        net.run([&] {
            EXPECT_EQ(net.service->isConnected(), passed);
            EXPECT_EQ(net.service->protectionState(), passed ? Protected::CONNECTED : Protected::IDLE);
            EXPECT_EQ(net.fake->mDisconnects, passed ? 0 : 1) << "the tunnel is closed after a failed check";
            if (!passed) {
                EXPECT_EQ(std::to_string(int(net.service->lastError())), row.result.substr(2))
                    << "the check's error wins over the gateway's 100203";
            }
        });
    }
}

TEST_F(ServerOverloadProtection, TryAgainBlocksTheSameServerForTheDemandedTime)
{
    AliveServer alive;
    ASSERT_TRUE(alive.up());
    for (int const seconds : { 0, 30 }) {
        SCOPED_TRACE(seconds);
        Checked net(alive);
        Answers answers(net.ownerId());
        std::string const url
            = alive.serve(R"(["try again within seconds",)" + std::to_string(seconds) + R"(,"maintenance"])");
        net.run([&] { net.service->setServerCheckUrl(url); });
        net.connect(answers, "a");
        net.tunnelUp();
        ASSERT_TRUE(answered(answers, 1));
        EXPECT_EQ(answers.lines(), std::vector<std::string> { "a 100246" });

        uint64_t const start = net.now;
        uint64_t blockedFor = 0;
        net.run([&] { blockedFor = net.service->blockedUntil() - start; });
        if (seconds == 0) {
            EXPECT_EQ(blockedFor, 10000u);
        } else {
            EXPECT_GE(blockedFor, 10000u);
            EXPECT_LE(blockedFor, 10000u + 29000u);
            EXPECT_EQ(blockedFor % 1000, 0u);
        }

        net.now = start + blockedFor - 1;
        net.connect(answers, "early");
        ASSERT_TRUE(answered(answers, 2));
        EXPECT_EQ(answers.lines().back(), "early 100246");
        EXPECT_EQ(net.gatewayConnects(), 1u) << "a blocked connect reached the gateway";

        sl::Url_w_SSH_Auth otherKey = gatewayAt("gw.test");
        otherKey.mServerHostKey = "another host key";
        net.connect(answers, "other key", otherKey);
        EXPECT_EQ(net.gatewayConnects(), 2u) << "another server's connect waited for the block";
        net.run([&] { net.fake->fail(hx::sl_ConnectionRefused); });
        ASSERT_TRUE(answered(answers, 3));
        EXPECT_EQ(answers.lines().back(), "other key 100202");

        net.now = start + blockedFor;
        net.connect(answers, "later");
        EXPECT_EQ(net.gatewayConnects(), 3u) << "the block outlasted the demanded time";
    }
}

TEST_F(ServerOverloadProtection, QueuedConnectsAreAnsweredInOrderByOneAttempt)
{
    AliveServer alive;
    ASSERT_TRUE(alive.up());
    FakeService net;
    Answers answers(net.ownerId());
    std::string const url = alive.serve(R"(["ok",[]])");
    net.run([&] { net.service->setServerCheckUrl(url); });
    // While the gateway connection still initialises, then while the attempt runs.
    net.run([&] {
        net.service->connect(gatewayAt("gw.test"), ProxySettings(), answers.success("1"), answers.failure("1"));
        net.service->connect(gatewayAt("other.test"), ProxySettings(), answers.success("2"), answers.failure("2"));
    });
    net.ready();
    net.run([&] {
        EXPECT_TRUE(net.service->isConnecting());
        net.service->connect(gatewayAt("gw.test"), ProxySettings(), answers.success("3"), answers.failure("3"));
        net.fake->fail(hx::sl_ConnectionRefused);
    });
    ASSERT_TRUE(answered(answers, 3));
    EXPECT_EQ(answers.lines(), (std::vector<std::string> { "1 100202", "2 100202", "3 100202" }));

    net.run([&] {
        for (char const* tag : { "4", "5", "6" })
            net.service->connect(gatewayAt("gw.test"), ProxySettings(), answers.success(tag), answers.failure(tag));
        EXPECT_EQ(net.fake->mConnects.size(), 2u);
        net.fake->succeed();
    });
    net.run([&] {
        EXPECT_FALSE(net.service->isConnected());
        net.fake->openSocks(alive.socksPort);
    });
    ASSERT_TRUE(answered(answers, 6));
    EXPECT_EQ(
        answers.lines(), (std::vector<std::string> { "1 100202", "2 100202", "3 100202", "4 ok", "5 ok", "6 ok" }));

    // Connected: answered at once, without a new attempt or a new check (which would fail now).
    std::filesystem::remove_all(alive.files.path());
    net.run([&] {
        net.service->connect(gatewayAt("gw.test"), ProxySettings(), answers.success("7"), answers.failure("7"));
    });
    ASSERT_TRUE(answered(answers, 7));
    EXPECT_EQ(answers.lines().back(), "7 ok");
    net.run([&] { EXPECT_EQ(net.fake->mConnects.size(), 2u); });
    EXPECT_TRUE(answers.allOnOwner());
}

TEST_F(ServerOverloadProtection, AConnectionLostLaterStartsANewAttempt)
{
    AliveServer alive;
    ASSERT_TRUE(alive.up());
    Checked net(alive);
    Answers answers(net.ownerId());
    std::string const url = alive.serve(R"(["ok",[]])");
    net.run([&] { net.service->setServerCheckUrl(url); });
    net.connect(answers, "a");
    net.tunnelUp();
    ASSERT_TRUE(answered(answers, 1));
    net.run([&] { net.fake->fail(hx::hx_UnknownOsNetworkError); });
    net.settle();
    net.run([&] {
        EXPECT_EQ(net.service->protectionState(), Protected::CONNECTED);
        EXPECT_FALSE(net.service->isConnected());
        EXPECT_FALSE(net.service->isConnecting());
        EXPECT_TRUE(net.service->isClosed());
        EXPECT_EQ(net.service->lastError(), hx::hx_UnknownOsNetworkError);
    });
    net.connect(answers, "b");
    EXPECT_EQ(net.gatewayConnects(), 2u);
    EXPECT_EQ(answers.lines(), std::vector<std::string> { "a ok" });
}

// A reconnect (disconnect, then connect at once) is not answered by the connection being ended: it
// starts one attempt after the end, and that attempt's check answers it.
TEST_F(ServerOverloadProtection, AReconnectWaitsForTheEndAndChecksTheNewConnection)
{
    AliveServer alive;
    ASSERT_TRUE(alive.up());
    Checked net(alive);
    Answers answers(net.ownerId());
    std::string const url = alive.serve(R"(["ok",[]])");
    net.run([&] {
        net.service->setServerCheckUrl(url);
        net.fake->mEndsOnDisconnect = false;
    });
    net.connect(answers, "a");
    net.tunnelUp();
    ASSERT_TRUE(answered(answers, 1));
    net.run([&] {
        net.service->disconnect();
        net.service->connect(gatewayAt("gw.test"), ProxySettings(), answers.success("b"), answers.failure("b"));
        EXPECT_FALSE(net.service->isConnected());
        EXPECT_TRUE(net.service->isConnecting());
    });
    net.settle();
    EXPECT_EQ(answers.lines(), std::vector<std::string> { "a ok" }) << "answered by the connection being ended";
    net.run([&] { net.fake->fail(hx::sl_DisconnectByUser); });
    net.settle();
    EXPECT_EQ(net.gatewayConnects(), 2u);
    net.run([&] { EXPECT_TRUE(net.service->isConnecting()); });
    net.tunnelUp();
    ASSERT_TRUE(answered(answers, 2));
    EXPECT_EQ(answers.lines(), (std::vector<std::string> { "a ok", "b ok" }));
    net.run([&] { EXPECT_TRUE(net.service->isConnected()); });
}

} // namespace
