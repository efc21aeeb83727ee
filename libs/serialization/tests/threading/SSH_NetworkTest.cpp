// The gateway connection against the local stand-in: the direct road with its history dump, the
// HTTPS tunnel through an authenticating squid with and without its login, nothing reachable, the
// HTTP tunnel failing until the retries are spent, and what exit leaves behind (nothing).
// A reconnect after squid refused the login. Also the rules that need no server: no mode
// allowed, a connect while one runs, after exit.
#include "../NetworkPeers.h"
#include "SSHGateway.h"
#include "hx_test/MustRun.h"
#include "hx_test/TransportPeers.h"

#include "Serialization.h"
#include "io/Path.h"
#include "time/LayerTimer.h"
#include "transport/SSH_Network.h"

#include "hx_test/CrossProcessLock.h"
#include "hx_test/DevServer.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

using hx::test::eventually;
using sl::SSH_Network;
using sl::Url;
using State = SSH_Network::ConnectState;
using States = std::vector<State>;

namespace {

// What one connect reported, for any thread to read.
struct ConnectReport {
    SSH_Network::Done connected()
    {
        return [this] {
            std::lock_guard lock(mutex);
            ++connections;
        };
    }
    SSH_Network::Failed failed()
    {
        return [this](hx::ErrorID error) {
            std::lock_guard lock(mutex);
            errors.push_back(error);
        };
    }
    int connectionsNow()
    {
        std::lock_guard lock(mutex);
        return connections;
    }
    std::vector<hx::ErrorID> errorsNow()
    {
        std::lock_guard lock(mutex);
        return errors;
    }
    bool ended(int ms = 120000)
    {
        return eventually([this] { return connectionsNow() + errorsNow().size() > 0; }, ms);
    }

    std::mutex mutex;
    int connections = 0;
    std::vector<hx::ErrorID> errors;
};

// Our ssh, watcher and tunnel client processes: those started with our runtime folder in their
// environment (other tests' stay out), each as its pid and command line.
std::vector<std::string> ourProcesses(std::filesystem::path const& runtime)
{
    std::vector<std::string> found;
    std::string const mark = std::string("XDG_RUNTIME_DIR=") + runtime.string() + '\0';
    for (auto const& entry : std::filesystem::directory_iterator("/proc")) {
        std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos || hx::test::processGone(std::stol(pid)))
            continue;
        std::string name = hx::test::procLine(entry.path() / "comm");
        if (name != "ssh\n" && name != "watchrun\n" && name != "tunnelclient\n")
            continue;
        if (hx::test::procFile(entry.path() / "environ").find(mark) == std::string::npos)
            continue;
        std::string line = pid + ":";
        for (std::string const& word : hx::test::commandLineOf(std::stol(pid)))
            line += " " + word;
        found.push_back(line);
    }
    return found;
}

// Every process and socket file of ours that outlives exit.
std::vector<std::string> leftovers(std::filesystem::path const& runtime)
{
    std::vector<std::string> found = ourProcesses(runtime);
    for (auto const& entry : std::filesystem::recursive_directory_iterator(runtime)) {
        if (entry.is_socket())
            found.push_back(entry.path().string());
    }
    return found;
}

class GatewayConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        gChanges = 0;
        sl::InitializeSerialization();
        hx::io::Path::mApplicationDirectory = HX_PROGRAM_DIR;
        manager = new sl::ConnectionSettingsManager();
        owner.run([this] {
            network = std::make_unique<SSH_Network>();
            network->notifyChangeSignal().connect(&GatewayConnection::onChange);
            network->init(*manager, [this](hx::ErrorID error) { initResult = error; });
        });
        ASSERT_TRUE(eventually([this] { return initResult.load() != -1; }, 10000));
        EXPECT_EQ(initResult.load(), hx::NoError);
    }
    void TearDown() override
    {
        exitNetwork();
        EXPECT_EQ(leftovers(runtime.path()), std::vector<std::string> {});
        owner.run([this] { network.reset(); });
        manager->shutdown();
        manager = nullptr;
        hx::time::LayerTimer::releaseSingleton();
        sl::ReleaseSerialization();
        hx::io::Path::mApplicationDirectory = savedDirectory;
        gChanges = 0;
    }

    void exitNetwork()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        owner.run([this, done] { network->exit([done] { *done = true; }); });
        EXPECT_TRUE(eventually([&] { return done->load(); }, 30000)) << "exit's done";
    }

    void connect(
        ConnectReport& outcome, sl::Url_w_SSH_Auth const& ssh, std::string const& http, std::string const& https)
    {
        owner.run([&] { network->connect(ssh, Url(http), Url(https), outcome.connected(), outcome.failed(), 120000); });
    }
    template <class T> T onOwner(std::function<T(SSH_Network&)> const& read)
    {
        T value {};
        owner.run([&] { value = read(*network); });
        return value;
    }
    SSH_Network::CONNECTION_STATE state()
    {
        return onOwner<SSH_Network::CONNECTION_STATE>([](SSH_Network& n) { return n.state(); });
    }
    States history()
    {
        return onOwner<States>([](SSH_Network& n) {
            SSH_Network::History entries;
            n.getStateHistory(entries);
            States states;
            for (auto const& entry : entries)
                states.push_back(entry.mState);
            return states;
        });
    }
    int newestStep()
    {
        return onOwner<int>([](SSH_Network& n) {
            SSH_Network::History entries;
            n.getStateHistory(entries);
            return entries.empty() ? -1 : entries.back().mStep;
        });
    }
    // The stand-in's gateway as seen through a tunnel entry too: its host key also for any port of
    // 127.0.0.1, where the tunnel's entry is.
    static sl::Url_w_SSH_Auth throughAnyEntry(sl::Url_w_SSH_Auth address, hx::test::DevServer const& server)
    {
        std::string known = hx::test::readFile(server["KNOWN_HOSTS"]);
        address.mServerHostKey
            = "[" + server["HOST"] + "]:" + server["SSH_PORT"] + ",[127.0.0.1]:*" + known.substr(known.find(' '));
        return address;
    }
    static void onChange() { ++gChanges; }

    static inline std::atomic<int> gChanges { 0 };
    // The tunnel's local ports start at fixed numbers: one such test at a time on this machine.
    hx::test::CrossProcessLock ports { "ssh-tunnel-ports" };
    hx::test::TempDir runtime;
    hx::test::ScopedEnv runtimeDir { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    hx::test::ScopedEnv noHttpProxy { "http_proxy", nullptr };
    hx::test::ScopedEnv noHttpsProxy { "https_proxy", nullptr };
    hx::test::ScopedEnv noUpperHttpProxy { "HTTP_PROXY", nullptr };
    hx::test::ScopedEnv noUpperHttpsProxy { "HTTPS_PROXY", nullptr };
    std::string savedDirectory = hx::io::Path::mApplicationDirectory;
    SmartPtr<sl::ConnectionSettingsManager> manager;
    hx::test::OwnerThread owner;
    std::unique_ptr<SSH_Network> network;
    std::atomic<int> initResult { -1 };
};

bool contains(States const& states, State state)
{
    return std::find(states.begin(), states.end(), state) != states.end();
}

TEST_F(GatewayConnection, DirectRoadConnectsAndTheDumpShowsIt)
{
    hx::test::Gateway gateway;
    ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput();
    owner.run([&] { network->setClientKeyFile(gateway.keyFile()); });
    ConnectReport outcome;
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] {
        connect(outcome, gateway.address(), "http://127.0.0.1:1", "https://127.0.0.1:1");
        EXPECT_EQ(state(), SSH_Network::CONNECTING);
        ASSERT_TRUE(outcome.ended());
    });
    ASSERT_EQ(outcome.connectionsNow(), 1) << ::testing::PrintToString(outcome.errorsNow()) << log;
    EXPECT_EQ(state(), SSH_Network::CONNECTED);
    EXPECT_EQ(history(),
        (States { SSH_Network::ConnectMain, SSH_Network::ConnectOverSSH_Tunnel, SSH_Network::OnConnectSuccess }));
    EXPECT_TRUE(eventually([] { return gChanges.load() == 2; }, 5000)) << "CONNECTING, then CONNECTED";
    EXPECT_NE(log.find("SSH_Network::dumpTransitionHistory"), std::string::npos) << log;
    EXPECT_NE(log.find("step: SSH_Network::ConnectMain, id: 0, duration: "), std::string::npos) << log;
    EXPECT_NE(log.find("step: SSH_Network::ConnectOverSSH_Tunnel, id: 1, duration: "), std::string::npos) << log;
    EXPECT_NE(log.find("last used route: "), std::string::npos) << log;
    EXPECT_NE(log.find("DIRECT_SSL"), std::string::npos) << log;
    EXPECT_NE(log.find("step: SSH_Network::OnConnectSuccess, id: 2"), std::string::npos) << log;

    // The connection carries a SOCKS5 forwarding to the gateway side.
    std::atomic<int> socksPort { 0 };
    owner.run(
        [&] { network->addDynamicPortForwarding([&](Url const& at) { socksPort = at.getPortAsInt(); }, nullptr); });
    ASSERT_TRUE(eventually([&] { return socksPort.load() != 0; }, 60000));
    EXPECT_EQ(gateway.aliveThroughSocks(socksPort), "[\"ok\",[]]");
    EXPECT_FALSE(leftovers(runtime.path()).empty()) << "the check at the end sees our ssh while it runs";

    // A second connect while connected is refused, to its own caller only; the first goes on.
    ConnectReport second;
    std::string refused = hx::test::LogCapture::loggedBy(
        [&] { connect(second, gateway.address(), "http://127.0.0.1:1", "https://127.0.0.1:1"); });
    EXPECT_NE(refused.find("SSH_Network is in wrong state for calling connect."), std::string::npos) << refused;
    ASSERT_TRUE(second.ended(5000));
    EXPECT_EQ(second.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongState });
    EXPECT_EQ(state(), SSH_Network::CONNECTED);
    EXPECT_TRUE(outcome.errorsNow().empty()) << ::testing::PrintToString(outcome.errorsNow());

    owner.run([&] { network->disconnect(); });
    ASSERT_TRUE(eventually([&] { return !outcome.errorsNow().empty(); }, 10000));
    EXPECT_EQ(outcome.errorsNow(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    EXPECT_EQ(state(), SSH_Network::DISCONNECTED);
    EXPECT_EQ(second.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongState });
    EXPECT_EQ(second.connectionsNow(), 0);
}

// The stand-in with its detection page and tunnel service on the fixed probe ports 80 and 443 of a
// loopback address of its own (needs root to bind them).
struct ProbeServer {
    explicit ProbeServer(std::string https = "443")
        : server({ { "DEVSERVER_HOST", host }, { "DEVSERVER_HTTP_PORT", "80" }, { "DEVSERVER_HTTPS_PORT", https } })
    {
    }
    // A port of the server's address where nothing listens.
    std::string closed() const { return std::to_string(hx::test::freePort()); }

    std::string host = hx::test::randomLoopbackHost();
    hx::test::DevServer server;
};

TEST_F(GatewayConnection, OnlyTheHttpsTunnelThroughAnAuthenticatingProxyConnects)
{
    HX_CASE_NEEDS(::geteuid() == 0, "the probe ports 80 and 443 need root");
    ProbeServer probe;
    ASSERT_TRUE(probe.server.started()) << probe.server.startOutput();
    hx::test::Squid squid;
    ASSERT_TRUE(squid.ready());
    hx::test::TrustedOperatorCA trusted(hx::test::readFile(probe.server["CA"]));
    owner.run([&] {
        network->setClientKeyFile(probe.server["SSH_KEY"]);
        network->setTunnelCAFile(probe.server["CA"]);
    });
    sl::Url_w_SSH_Auth closedSsh(Url::createFromServerAndPort(probe.host, unsigned(std::stoi(probe.closed()))));
    closedSsh.setLogin(probe.server["SSH_USER"]);
    closedSsh = throughAnyEntry(closedSsh, probe.server);
    std::string const http = "http://" + probe.host + ":80";
    std::string const https = "https://" + probe.host + ":443";
    sl::ProxyAddress const squidAt { "127.0.0.1", std::to_string(squid.port()) };

    // Without the login the proxy asks for, the route search says so and the connect ends there.
    manager->setConfiguredProxy(sl::ProxyProperty(squidAt, sl::ProxyLogin()));
    ConnectReport withoutLogin;
    connect(withoutLogin, closedSsh, http, https);
    ASSERT_TRUE(withoutLogin.ended());
    EXPECT_EQ(withoutLogin.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongProxyCredentials });
    EXPECT_EQ(withoutLogin.connectionsNow(), 0);
    States failedRoad = history();
    EXPECT_FALSE(contains(failedRoad, SSH_Network::EstablishHTTPS_Tunnel));
    EXPECT_EQ(failedRoad.back(), SSH_Network::OnConnectFailed);

    // With it: ssh through the HTTPS tunnel, through squid.
    manager->setConfiguredProxy(sl::ProxyProperty(squidAt, sl::ProxyLogin("bob", "", "secret")));
    owner.run([&] { network->resetTransitionHistory(); });
    ConnectReport withLogin;
    hx::test::LogCapture capture;
    std::string log = hx::test::LogCapture::loggedBy([&] {
        connect(withLogin, closedSsh, http, https);
        ASSERT_TRUE(withLogin.ended());
    });
    ASSERT_EQ(withLogin.connectionsNow(), 1) << ::testing::PrintToString(withLogin.errorsNow());
    EXPECT_EQ(state(), SSH_Network::CONNECTED);
    States road = history();
    EXPECT_TRUE(contains(road, SSH_Network::FindAlternativeHTTPS_Route));
    EXPECT_TRUE(contains(road, SSH_Network::EstablishHTTPS_Tunnel)) << squid.accessLog();
    EXPECT_FALSE(contains(road, SSH_Network::EstablishHTTP_Tunnel));
    EXPECT_EQ(
        States(road.end() - 2, road.end()), (States { SSH_Network::OnTunnelStarted, SSH_Network::OnConnectSuccess }));
    EXPECT_NE(log.find("step: SSH_Network::EstablishHTTPS_Tunnel"), std::string::npos) << log;
    EXPECT_NE(log.find("HTTP_POST"), std::string::npos) << "the route through a tunnel entry: " << log;
    Url entry = onOwner<Url>([](SSH_Network& n) { return n.lastConnectionProperties().mTunnelEntryUrl; });
    EXPECT_EQ(entry.server(), "127.0.0.1");
    // ssh reaches the entry with the gateway's login.
    std::vector<std::string> processes = ourProcesses(runtime.path());
    EXPECT_EQ(std::count_if(processes.begin(), processes.end(),
                  [&](std::string const& line) {
                      return line.find(": /usr/bin/ssh ") != std::string::npos
                          && line.find(" -oUser=" + probe.server["SSH_USER"] + " ") != std::string::npos
                          && line.find(" 127.0.0.1") != std::string::npos
                          && line.find(std::string(1, ' ').append(std::to_string(entry.getPortAsInt())))
                          != std::string::npos;
                  }),
        1)
        << ::testing::PrintToString(processes);
    EXPECT_TRUE(
        eventually([&] { return squid.accessLog().find("CONNECT " + probe.host + ":443") != std::string::npos; }, 5000))
        << squid.accessLog();

    // exit ends ssh and the tunnel: each reports to the connect.
    exitNetwork();
    EXPECT_TRUE(eventually([&] { return withLogin.errorsNow().size() == 2; }, 10000));
    EXPECT_EQ(withLogin.errorsNow(), (std::vector<hx::ErrorID> { hx::sl_DisconnectByUser, hx::sl_DisconnectByUser }));
    EXPECT_EQ(state(), SSH_Network::DISCONNECTED);
}

// A reconnect as the proxy login window asks for it: the tunnelled connection ends by disconnect and
// a new connect, which squid refuses; then disconnect and connect with the login. The ended
// connection's tunnel reports its end late, after the refused connect has ended: that report must
// not drag the network back into CONNECTING, where the next connect would be refused.
TEST_F(GatewayConnection, AReconnectAfterTheProxyRefusedTheLoginComesUpWithTheLogin)
{
    HX_CASE_NEEDS(::geteuid() == 0, "the probe ports 80 and 443 need root");
    ProbeServer probe;
    ASSERT_TRUE(probe.server.started()) << probe.server.startOutput();
    hx::test::Squid squid;
    ASSERT_TRUE(squid.ready());
    hx::test::TrustedOperatorCA trusted(hx::test::readFile(probe.server["CA"]));
    owner.run([&] {
        network->setClientKeyFile(probe.server["SSH_KEY"]);
        network->setTunnelCAFile(probe.server["CA"]);
    });
    sl::Url_w_SSH_Auth closedSsh(Url::createFromServerAndPort(probe.host, unsigned(std::stoi(probe.closed()))));
    closedSsh.setLogin(probe.server["SSH_USER"]);
    closedSsh = throughAnyEntry(closedSsh, probe.server);
    std::string const http = "http://" + probe.host + ":80";
    std::string const https = "https://" + probe.host + ":443";
    sl::ProxyAddress const squidAt { "127.0.0.1", std::to_string(squid.port()) };
    sl::ProxyProperty const withLogin(squidAt, sl::ProxyLogin("bob", "", "secret"));
    auto tunnelled = [&] {
        return contains(history(), SSH_Network::EstablishHTTPS_Tunnel)
            && history().back() == SSH_Network::OnConnectSuccess;
    };

    manager->setConfiguredProxy(withLogin);
    ConnectReport first;
    connect(first, closedSsh, http, https);
    ASSERT_TRUE(first.ended());
    ASSERT_EQ(first.connectionsNow(), 1) << ::testing::PrintToString(first.errorsNow());
    ASSERT_TRUE(tunnelled()) << ::testing::PrintToString(history());

    // The login is gone: the reconnect starts once the first connection has reported its end.
    manager->setConfiguredProxy(sl::ProxyProperty(squidAt, sl::ProxyLogin()));
    manager->clearCache();
    owner.run([&] { network->disconnect(); });
    ASSERT_TRUE(eventually([&] { return !first.errorsNow().empty(); }, 10000));
    ConnectReport refused;
    connect(refused, closedSsh, http, https);
    ASSERT_TRUE(refused.ended());
    EXPECT_EQ(refused.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongProxyCredentials });
    EXPECT_EQ(refused.connectionsNow(), 0);
    // The first connection's tunnel is gone and has reported; its report has been handled.
    ASSERT_TRUE(eventually([&] { return ourProcesses(runtime.path()).empty(); }, 10000))
        << ::testing::PrintToString(ourProcesses(runtime.path()));
    hx::test::sleepMs(200);
    owner.run([] {});
    EXPECT_EQ(state(), SSH_Network::DISCONNECTED) << ::testing::PrintToString(history());

    // The login given: disconnect and connect, as the login window's "Ok" does.
    manager->setConfiguredProxy(withLogin);
    manager->clearCache();
    ConnectReport again;
    owner.run([&] { network->disconnect(); });
    connect(again, closedSsh, http, https);
    ASSERT_TRUE(again.ended(60000));
    ASSERT_EQ(again.connectionsNow(), 1) << ::testing::PrintToString(again.errorsNow());
    EXPECT_EQ(state(), SSH_Network::CONNECTED);
    EXPECT_TRUE(tunnelled()) << ::testing::PrintToString(history());
    EXPECT_NE(squid.accessLog().find("TCP_DENIED/407"), std::string::npos) << squid.accessLog();

    // Each connect hears of its own end once for each of its activities, never of another's.
    exitNetwork();
    EXPECT_TRUE(eventually([&] { return again.errorsNow().size() == 2; }, 10000));
    EXPECT_EQ(again.errorsNow(), (std::vector<hx::ErrorID> { hx::sl_DisconnectByUser, hx::sl_DisconnectByUser }));
    EXPECT_EQ(refused.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongProxyCredentials });
    EXPECT_EQ(first.errorsNow(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    EXPECT_EQ(state(), SSH_Network::DISCONNECTED);
}

// Without the gateway's host key ssh fails the same way on every route and tunnel: the connect
// ends after the direct attempt instead of trying them all.
TEST_F(GatewayConnection, AnUnknownGatewayHostKeyEndsTheConnectAfterTheDirectAttempt)
{
    hx::test::Gateway gateway;
    ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput();
    owner.run([&] { network->setClientKeyFile(gateway.keyFile()); });
    sl::Url_w_SSH_Auth unknown = gateway.address();
    unknown.mServerHostKey.clear();
    ConnectReport outcome;
    connect(outcome, unknown, "http://127.0.0.1:1", "https://127.0.0.1:1");
    ASSERT_TRUE(outcome.ended());
    EXPECT_EQ(outcome.errorsNow(), std::vector<hx::ErrorID> { hx::sl_ServerCertificateCorrupted });
    EXPECT_EQ(history(),
        (States { SSH_Network::ConnectMain, SSH_Network::ConnectOverSSH_Tunnel,
            SSH_Network::OnConnectOverSSH_TunnelFailure, SSH_Network::OnConnectFailed }));
    EXPECT_EQ(state(), SSH_Network::DISCONNECTED);
}

// Key files that cannot be written (a runtime folder that refuses them, as a full disk would) fail
// every route alike: the connect ends after the direct attempt with the file's error, not with the
// network's settings blamed after trying them all.
TEST_F(GatewayConnection, KeyFilesThatCannotBeWrittenEndTheConnectWithTheirError)
{
    hx::test::Gateway gateway;
    ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput();
    hx::test::ScopedEnv refusing("XDG_RUNTIME_DIR", "/sys");
    owner.run([&] { network->setClientKeyFile(gateway.keyFile()); });
    ConnectReport outcome;
    connect(outcome, gateway.address(), "http://127.0.0.1:1", "https://127.0.0.1:1");
    ASSERT_TRUE(outcome.ended());
    EXPECT_EQ(outcome.errorsNow(), std::vector<hx::ErrorID> { hx::hx_CouldNotCreateFile });
    EXPECT_EQ(history(),
        (States { SSH_Network::ConnectMain, SSH_Network::ConnectOverSSH_Tunnel,
            SSH_Network::OnConnectOverSSH_TunnelFailure, SSH_Network::OnConnectFailed }));
    EXPECT_EQ(state(), SSH_Network::DISCONNECTED);
}

TEST_F(GatewayConnection, NothingReachableNeedsTheUserWithoutRetrying)
{
    std::string const nowhere = hx::test::randomLoopbackHost();
    sl::Url_w_SSH_Auth ssh(Url::createFromServerAndPort(nowhere, 22));
    ssh.setLogin("nobody");
    ssh.mServerHostKey
        = "[" + nowhere + "]:22 ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBvLPZ0ebhaNYqalRXNCHHP3dXoYtsyeMUBOzgwsm5ld";
    hx::test::TempDir keys;
    std::string const key = (keys.path() / "id").string();
    ASSERT_EQ(hx::test::runTool({ "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", key }).status, 0);
    owner.run([&] { network->setClientKeyFile(key); });
    ConnectReport outcome;
    connect(outcome, ssh, "http://" + nowhere + ":80", "https://" + nowhere + ":443");
    ASSERT_TRUE(outcome.ended());
    ASSERT_EQ(outcome.errorsNow().size(), 1u);
    EXPECT_TRUE(SSH_Network::errorMeansNeedUserInputOrDecision(outcome.errorsNow()[0])) << outcome.errorsNow()[0];
    EXPECT_EQ(outcome.errorsNow()[0], hx::sl_UnknownNetworkProperties);
    States road = history();
    EXPECT_EQ(road.back(), SSH_Network::OnConnectFailed);
    EXPECT_TRUE(contains(road, SSH_Network::FindAlternativeHTTPS_Route));
    EXPECT_TRUE(contains(road, SSH_Network::FindAlternativeHTTP_Route));
    for (State never :
        { SSH_Network::RetryConnect, SSH_Network::EstablishHTTPS_Tunnel, SSH_Network::EstablishHTTP_Tunnel })
        EXPECT_FALSE(contains(road, never)) << never;
    EXPECT_EQ(state(), SSH_Network::DISCONNECTED);
}

TEST_F(GatewayConnection, AnHttpTunnelThatCannotConnectIsRetriedThreeTimes)
{
    HX_CASE_NEEDS(::geteuid() == 0, "the probe port 80 needs root");
    // HTTP probes find the stand-in; no HTTPS on 443, and its tunnel service is not where the
    // connect's HTTP address points.
    ProbeServer probe("0");
    ASSERT_TRUE(probe.server.started()) << probe.server.startOutput();
    owner.run([&] { network->setClientKeyFile(probe.server["SSH_KEY"]); });
    sl::Url_w_SSH_Auth closedSsh(Url::createFromServerAndPort(probe.host, unsigned(std::stoi(probe.closed()))));
    closedSsh.setLogin(probe.server["SSH_USER"]);
    closedSsh = throughAnyEntry(closedSsh, probe.server);
    ConnectReport outcome;
    connect(outcome, closedSsh, "http://" + probe.host + ":" + probe.closed(), "https://" + probe.host + ":443");
    ASSERT_TRUE(outcome.ended(300000));
    EXPECT_EQ(
        onOwner<hx::ErrorID>([](SSH_Network& n) { return n.lastHTTP_TunnelError(); }), hx::sl_HTTP_TunnelConnectError);
    // The last attempt's first error is reported: the tunnel's (never handed on as it is, but as
    // sl_UnknownNetworkProperties) or that of ssh through it, whichever report came first.
    SSH_Network::History entries = onOwner<SSH_Network::History>([](SSH_Network& n) {
        SSH_Network::History all;
        n.getStateHistory(all);
        return all;
    });
    ASSERT_GE(entries.size(), 3u);
    SSH_Network::StateLog const firstReport = entries[entries.size() - 3];
    hx::ErrorID const expectedError = firstReport.mState == SSH_Network::OnStartHTTP_TunnelFinallyFailed
        ? hx::sl_UnknownNetworkProperties
        : firstReport.mError;
    EXPECT_EQ(outcome.errorsNow(), std::vector<hx::ErrorID> { expectedError });
    EXPECT_NE(expectedError, hx::NoError);

    // The first pass searches both routes; the three retries repeat ssh, the HTTP search and the
    // tunnel. The tunnel's and its ssh's failures may come in either order.
    using N = SSH_Network;
    States const sshFirst
        = { N::ConnectMain, N::ConnectOverSSH_Tunnel, N::OnConnectOverSSH_TunnelFailure, N::TryStartHTTPS_Detection };
    States const tunnel = { N::EstablishHTTP_Tunnel, N::OnTunnelStarted, N::OnStartSSH_TunnelFinallyFailed,
        N::OnStartHTTP_TunnelFinallyFailed };
    States expected = sshFirst;
    expected.insert(expected.end(),
        { N::FindAlternativeHTTPS_Route, N::OnFoundNoAlternativeHTTPS_Route, N::TryEtablishHTTP_Tunnel,
            N::FindAlternativeHTTP_Route, N::OnFoundAlternativeHTTP_Route });
    expected.insert(expected.end(), tunnel.begin(), tunnel.end());
    for (int retry = 0; retry < 3; ++retry) {
        expected.push_back(N::RetryConnect);
        expected.insert(expected.end(), sshFirst.begin(), sshFirst.end());
        expected.insert(expected.end(),
            { N::TryEtablishHTTP_Tunnel, N::FindAlternativeHTTP_Route, N::OnFoundNoAlternativeHTTP_Route });
        expected.insert(expected.end(), tunnel.begin(), tunnel.end());
    }
    expected.push_back(N::OnConnectFailed);
    States road = history();
    ASSERT_EQ(road.size(), SSH_Network::cMaxEntries);
    EXPECT_EQ(newestStep(), int(expected.size()) - 1);
    // The two finally-failed reports in the order they came.
    auto ordered = [](States states) {
        for (size_t i = 0; i + 1 < states.size(); ++i) {
            if (states[i] == N::OnStartHTTP_TunnelFinallyFailed && states[i + 1] == N::OnStartSSH_TunnelFinallyFailed)
                std::swap(states[i], states[i + 1]);
        }
        return states;
    };
    EXPECT_EQ(ordered(road), States(expected.end() - long(SSH_Network::cMaxEntries), expected.end()));
    EXPECT_EQ(state(), SSH_Network::DISCONNECTED);
}

TEST_F(GatewayConnection, NoModeAllowedFailsInsideConnectWithARealError)
{
    manager->setConfiguredModi(sl::UNDEFINED_MODE);
    ConnectReport outcome;
    std::vector<hx::ErrorID> inside;
    int changesInside = -1;
    owner.run([&] {
        network->connect(sl::Url_w_SSH_Auth(), Url("http://127.0.0.1:1"), Url("https://127.0.0.1:1"),
            outcome.connected(), outcome.failed(), 120000);
        inside = outcome.errorsNow();
        changesInside = gChanges.load();
    });
    EXPECT_EQ(inside, std::vector<hx::ErrorID> { hx::sl_UnknownNetworkProperties }) << "never an error of 0";
    EXPECT_EQ(changesInside, 0) << "the change signal comes from posted tasks";
    EXPECT_TRUE(eventually([] { return gChanges.load() == 2; }, 5000)) << "CONNECTING and back";
    EXPECT_EQ(history(),
        (States { SSH_Network::ConnectMain, SSH_Network::TryEtablishHTTP_Tunnel, SSH_Network::OnConnectFailed }));
    EXPECT_EQ(onOwner<hx::ErrorID>([](SSH_Network& n) { return n.lastError(); }), hx::sl_UnknownNetworkProperties);
}

TEST_F(GatewayConnection, AConnectWhileConnectingIsRefusedAndExitEndsTheFirst)
{
    // A gateway that never answers: the direct attempt waits (up to its 4 s cap).
    hx::test::BusyPort silent;
    ASSERT_NE(silent.port(), 0);
    hx::test::Gateway gateway;
    ASSERT_TRUE(gateway.server.started()) << gateway.server.startOutput();
    owner.run([&] { network->setClientKeyFile(gateway.keyFile()); });
    sl::Url_w_SSH_Auth ssh = gateway.address();
    ssh.setServer("127.0.0.1");
    ssh.setPort(unsigned(silent.port()));
    ConnectReport first;
    ConnectReport second;
    connect(first, ssh, "http://127.0.0.1:1", "https://127.0.0.1:1");
    hx::test::LogCapture capture;
    std::string log
        = hx::test::LogCapture::loggedBy([&] { connect(second, ssh, "http://127.0.0.1:1", "https://127.0.0.1:1"); });
    EXPECT_NE(log.find("SSH_Network is in wrong state for calling connect."), std::string::npos) << log;
    ASSERT_TRUE(second.ended(5000));
    EXPECT_EQ(second.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongState });
    EXPECT_EQ(state(), SSH_Network::CONNECTING);
    EXPECT_TRUE(first.errorsNow().empty()) << ::testing::PrintToString(first.errorsNow());

    exitNetwork();
    ASSERT_TRUE(first.ended(10000));
    EXPECT_EQ(first.errorsNow(), std::vector<hx::ErrorID> { hx::sl_DisconnectByUser });
    EXPECT_EQ(history().back(), SSH_Network::OnDisconnected);
    EXPECT_EQ(second.errorsNow(), std::vector<hx::ErrorID> { hx::sl_WrongState });
    EXPECT_EQ(second.connectionsNow(), 0);

    // Nothing starts after exit: a new connect is refused, with a reason, from the caller's queue.
    ConnectReport late;
    owner.run([&] {
        network->connect(gateway.address(), Url("http://127.0.0.1:1"), Url("https://127.0.0.1:1"), late.connected(),
            late.failed(), 120000);
        EXPECT_TRUE(late.errorsNow().empty());
    });
    ASSERT_TRUE(late.ended(5000));
    EXPECT_EQ(late.errorsNow(), std::vector<hx::ErrorID> { hx::sl_ObjectIsFinishing });
    EXPECT_EQ(late.connectionsNow(), 0);
    EXPECT_EQ(state(), SSH_Network::DISCONNECTED);
}

TEST(GatewayConnectionRules, ErrorClasses)
{
    struct Case {
        hx::ErrorID error;
        bool userInput, proxyLogin, sshConnect, sshAuth;
    };
    Case const cases[] = {
        { hx::sl_WrongProxyCredentials, true, true, false, false },
        { hx::sl_NotConnectedToInternet, true, false, false, false },
        { hx::hx_UserCanceldAction, true, false, false, false },
        { hx::sl_DisconnectByUser, true, false, false, false },
        { hx::sl_UnknownNetworkProperties, true, false, false, false },
        { hx::sl_ConnectionClosedByProxy, false, false, true, false },
        { hx::sl_UnsupportedProxyAuthType, false, false, true, false },
        { hx::sl_DisconnectByServer, false, false, true, false },
        { hx::sl_WrongSSHTunnelCredentials, false, false, false, true },
        { hx::sl_InvalidServerCertificate, false, false, false, true },
        { hx::sl_ServerCertificateCorrupted, false, false, false, true },
        { hx::hx_CouldNotCreateFile, false, false, false, true },
        { hx::sl_HTTP_TunnelConnectError, false, false, false, false },
        { hx::NoError, false, false, false, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(SSH_Network::errorMeansNeedUserInputOrDecision(c.error), c.userInput);
        EXPECT_EQ(SSH_Network::errorMeansNeedProxyLogin(c.error), c.proxyLogin);
        EXPECT_EQ(SSH_Network::errorMeansSSH_ConnectProblem(c.error), c.sshConnect);
        EXPECT_EQ(SSH_Network::errorMeansSSH_AuthProblem(c.error), c.sshAuth);
    }
}

// A route search's answer is an alternative only when it works over another proxy than the one in use.
TEST(GatewayConnectionRules, OnlyAWorkingRouteOverAnotherProxyIsAnAlternative)
{
    sl::ProxyProperty const inUse(sl::ProxyAddress { "10.0.0.8", "3128" }, sl::ProxyLogin());
    sl::ProxyProperty direct;
    direct.mBehaviour = sl::NO_PROXY;
    sl::Route other;
    other.mProxy = direct;
    sl::Route same;
    same.mProxy = inUse;
    struct Case {
        char const* name;
        sl::Routes2Server routes;
        hx::ErrorID error;
        bool found;
    };
    Case const cases[] = {
        { "another proxy", { other }, hx::NoError, true },
        { "the same proxy", { same }, hx::NoError, false },
        { "no route", {}, hx::NoError, false },
        { "an error", { other }, hx::sl_WrongProxyCredentials, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        sl::ProxyProperty out = inUse;
        int found = 0;
        std::vector<hx::ErrorID> notFound;
        SSH_Network::interpretResultProxySearch(
            c.routes, c.error, out, inUse, [&] { ++found; }, [&](hx::ErrorID e) { notFound.push_back(e); });
        EXPECT_EQ(found, c.found ? 1 : 0);
        EXPECT_EQ(notFound, c.found ? std::vector<hx::ErrorID> {} : std::vector<hx::ErrorID> { c.error });
        EXPECT_EQ(out.equals(direct), c.found);
    }
}

} // namespace

namespace {

#ifndef NDEBUG

// Every entry belongs to the owner thread; the test's own thread is the intruder.
class GatewayConnectionThreadRule : public testing::TestWithParam<hx::test::EntryCall<SSH_Network>> { };

TEST_P(GatewayConnectionThreadRule, AnEntryOffTheOwnerThreadEndsTheProcess)
{
    hx::test::expectEntryOwnedByItsThread(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Entries, GatewayConnectionThreadRule,
    testing::ValuesIn(std::vector<hx::test::EntryCall<SSH_Network>> {
        { "SSH_Network::connect",
            [](SSH_Network& n) { n.connect(sl::Url_w_SSH_Auth(), Url(), Url(), nullptr, nullptr, 1000); } },
        { "SSH_Network::disconnect", [](SSH_Network& n) { n.disconnect(); } },
        { "SSH_Network::exit", [](SSH_Network& n) { n.exit(nullptr); } },
        { "SSH_Network::state", [](SSH_Network& n) { n.state(); } },
        { "SSH_Network::lastError", [](SSH_Network& n) { n.lastError(); } },
        { "SSH_Network::addDynamicPortForwarding",
            [](SSH_Network& n) { n.addDynamicPortForwarding(nullptr, nullptr); } },
        { "SSH_Network::setTunnelCAFile", [](SSH_Network& n) { n.setTunnelCAFile("/etc/ssl/ca.pem"); } },
        { "SSH_Network::tunnelCAFile", [](SSH_Network& n) { n.tunnelCAFile(); } },
        { "SSH_Network::clientKeyFile", [](SSH_Network& n) { n.clientKeyFile(); } },
    }),
    hx::test::entryTestName<SSH_Network>);

#endif

} // namespace
