// Two processes of this binary (roles A and B, a third one C) share a server object through the
// local stand-in. Each process has the program's own stack: an endpoint over the gateway's SOCKS5
// forward, the RPC service that binds its name, the registry's key-value store and the server
// object repository. The processes and the test meet through files in a shared folder: a process
// announces a step by a file, the test answers by a file, so every wait is for an event.
#include "../ServerObjects.h"

#include "hx_test/DevServer.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/Peers.h"
#include "hx_test/Processes.h"
#include "hx_test/ServiceTestPeers.h"

#include "network/KeyValueService.h"
#include "service/ServerDO_Repository.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using application::dm::Identity;
using application::dm::ServerDO;
using application::service::ServerDO_Repository;
using application::test::Note;
namespace fs = std::filesystem;

int const cKeysPerProcess = 100;
int const cBurst = 10;
int const cWaitMs = 60000;

// A step announced by a file that appears whole: written aside, then renamed.
void announce(fs::path const& folder, std::string const& name, std::string const& text = "")
{
    hx::test::writeFile(folder / (name + ".part"), text);
    fs::rename(folder / (name + ".part"), folder / name);
}

bool awaitFile(fs::path const& folder, std::string const& name)
{
    return hx::test::eventually([&] { return fs::exists(folder / name); }, cWaitMs);
}

// ssh -D to the stand-in's gateway on a fixed local port, as the program's network service keeps it.
std::unique_ptr<hx::test::Peer> socksForward(hx::test::DevServer& server, int port)
{
    auto& env = server.settings;
    auto ssh = std::make_unique<hx::test::Peer>(std::vector<std::string> { "ssh", "-N", "-D",
        "127.0.0.1:" + std::to_string(port), "-i", env["DEVSERVER_SSH_KEY"], "-p", env["DEVSERVER_SSH_PORT"], "-o",
        "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + env["DEVSERVER_KNOWN_HOSTS"],
        "-o", "ExitOnForwardFailure=yes", env["DEVSERVER_SSH_USER"] + "@" + env["DEVSERVER_HOST"] });
    EXPECT_TRUE(hx::test::eventually([port] { return hx::test::portAccepts(port); }, 20000));
    return ssh;
}

std::vector<std::string> roleCommand(char const* role, fs::path const& folder, int socksPort, std::string const& rpc)
{
    return hx::test::disabledTestCommand("ServerObjectsAcrossProcesses", "Role",
        { std::string("HX_SO_ROLE=") + role, "HX_SO_DIR=" + folder.string(), "HX_SO_SOCKS=" + std::to_string(socksPort),
            "HX_SO_RPC=" + rpc });
}

TEST(ServerObjectsAcrossProcesses, WritesOfTwoProcessesMeetAndSurviveAGatewayRestart)
{
    hx::test::DevServer server;
    ASSERT_TRUE(server.started()) << server.startOutput();
    hx::test::TempDir shared;
    fs::path const folder = shared.path();
    int const socksPort = hx::test::freePort();
    std::unique_ptr<hx::test::Peer> socks = socksForward(server, socksPort);
    std::string const rpc = server.settings["DEVSERVER_RPC"];

    hx::test::Peer a(roleCommand("A", folder, socksPort, rpc));
    ASSERT_TRUE(awaitFile(folder, "A.created")) << hx::test::readFile(folder / "A.failed");
    hx::test::Peer b(roleCommand("B", folder, socksPort, rpc));
    ASSERT_TRUE(awaitFile(folder, "B.found")) << hx::test::readFile(folder / "B.failed");

    // Mid-burst, the gateway goes and comes back; both write on meanwhile, then reconnect.
    ASSERT_TRUE(awaitFile(folder, "A.half") && awaitFile(folder, "B.half"));
    ASSERT_TRUE(server.control("gateway", "stop"));
    socks->stop();
    announce(folder, "gateway.down");
    ASSERT_TRUE(awaitFile(folder, "A.written") && awaitFile(folder, "B.written"));
    ASSERT_TRUE(server.control("gateway", "start"));
    socks = socksForward(server, socksPort);
    announce(folder, "reconnect");

    ASSERT_TRUE(awaitFile(folder, "A.equal") && awaitFile(folder, "B.equal"));
    std::string const values = hx::test::readFile(folder / "A.equal");
    EXPECT_EQ(values, hx::test::readFile(folder / "B.equal"));
    EXPECT_NE(values.find("a99=A99\n"), std::string::npos) << values;
    EXPECT_NE(values.find("alive~A=1\n"), std::string::npos) << values;

    // A third process with another lock code is refused by the store.
    hx::test::Peer c(roleCommand("C", folder, socksPort, rpc));
    ASSERT_TRUE(awaitFile(folder, "C.result"));
    EXPECT_EQ(hx::test::readFile(folder / "C.result"), "error 100418");

    // A's expiring key leaves B's copy with A's connection and comes back with it.
    announce(folder, "A.offline");
    EXPECT_TRUE(awaitFile(folder, "B.noalive"));
    announce(folder, "A.online");
    EXPECT_TRUE(awaitFile(folder, "B.alive"));

    announce(folder, "stop");
    EXPECT_TRUE(a.exited(cWaitMs) && b.exited(cWaitMs) && c.exited(cWaitMs));
    for (char const* role : { "A", "B", "C" })
        EXPECT_FALSE(fs::exists(folder / (std::string(role) + ".failed")))
            << hx::test::readFile(folder / (std::string(role) + ".failed"));
}

// One process of the test above: its role, the shared folder, the SOCKS5 port and the JSON-RPC
// server's address come from the environment.
TEST(ServerObjectsAcrossProcesses, DISABLED_Role)
{
    char const* roleText = std::getenv("HX_SO_ROLE");
    ASSERT_NE(roleText, nullptr);
    std::string const role = roleText;
    fs::path const folder = std::getenv("HX_SO_DIR");
    sl::Url const target(std::getenv("HX_SO_RPC"));
    auto fail = [&](std::string const& why) { announce(folder, role + ".failed", why); };

    hx::test::Client client(hx::test::loopback(std::atoi(std::getenv("HX_SO_SOCKS"))),
        [target](SmartPtr<service::middleware::NetworkLink> const& link) {
            return new service::middleware::ConnectionOverSocks5Factory(target, link);
        });
    hx::test::ServicesOnClient services(client);
    std::unique_ptr<ServerDO_Repository> repo;
    client.run([&] {
        repo = std::make_unique<ServerDO_Repository>(nullptr, services.repository.get());
        repo->creator().registerType<Note>();
    });
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(hx::test::eventually([&] { return services.connected(); }, cWaitMs));

    SmartPtr<ServerDO> object;
    std::string error;
    auto found = [&](SmartPtr<application::dm::DomainObject> const& made) {
        object = hx::smart_ptr::static_pointer_cast<ServerDO>(made);
    };
    auto failed = [&](hx::ErrorID code) { error = "error " + std::to_string(code); };
    Identity const shared("Note~shared");
    client.run([&] {
        if (role == "A")
            repo->create(
                shared, "c1", [](SmartPtr<ServerDO> const& made) { made->setExpiringKey("alive~A", "1"); }, found,
                failed);
        else
            repo->find_w_lockCode(shared, role == "B" ? "c1" : "wrong", found, failed);
    });
    auto answered = [&] {
        bool done = false;
        client.run([&] { done = object || !error.empty(); });
        return done;
    };
    ASSERT_TRUE(hx::test::eventually(answered, cWaitMs));
    auto has = [&](std::string const& key, std::string const& value) {
        bool holds = false;
        client.run([&] { holds = object && object->get(key) == value; });
        return holds;
    };

    if (role == "C") {
        announce(folder, "C.result", error);
    } else if (!error.empty()) {
        fail(error);
    } else {
        announce(folder, role == "A" ? "A.created" : "B.found");
        // Bursts of writes, each burst in one task; half before the gateway goes, half while it is away.
        std::string const prefix = role == "A" ? "a" : "b";
        std::string const tag = role == "A" ? "A" : "B";
        auto burst = [&](int from, int to) {
            for (int i = from; i < to; i += cBurst)
                client.run([&] {
                    for (int j = i; j < i + cBurst; ++j)
                        object->setPersistantKey(prefix + std::to_string(j), tag + std::to_string(j));
                });
        };
        burst(0, cKeysPerProcess / 2);
        announce(folder, role + ".half");
        if (!awaitFile(folder, "gateway.down"))
            fail("no gateway restart");
        burst(cKeysPerProcess / 2, cKeysPerProcess);
        announce(folder, role + ".written");
        if (!awaitFile(folder, "reconnect"))
            fail("no reconnect");
        client.setNetwork(false);
        client.setNetwork(true);
        // Equal once both processes' writes are in: every key of both.
        auto complete = [&] {
            for (int i = 0; i < cKeysPerProcess; ++i)
                if (!has("a" + std::to_string(i), "A" + std::to_string(i))
                    || !has("b" + std::to_string(i), "B" + std::to_string(i)))
                    return false;
            return has("alive~A", "1");
        };
        if (!hx::test::eventually(complete, cWaitMs))
            fail("the writes did not all arrive");
        std::string values;
        client.run([&] {
            for (std::string const& key : object->get())
                values += key + "=" + object->get(key) + "\n";
        });
        announce(folder, role + ".equal", values);

        if (role == "A") {
            awaitFile(folder, "A.offline");
            client.setNetwork(false);
            awaitFile(folder, "A.online");
            client.setNetwork(true);
        } else {
            if (hx::test::eventually([&] { return has("alive~A", ""); }, cWaitMs))
                announce(folder, "B.noalive");
            if (hx::test::eventually([&] { return has("alive~A", "1"); }, cWaitMs))
                announce(folder, "B.alive");
        }
    }
    awaitFile(folder, "stop");
    client.run([&] {
        object = nullptr;
        repo.reset();
    });
}

} // namespace
