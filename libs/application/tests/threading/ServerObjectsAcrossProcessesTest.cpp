// Two processes of this binary (roles A and B, a third one C) share a server object through the
// local stand-in. Each process has the program's own stack: an endpoint over the gateway's SOCKS5
// forward, the RPC service that binds its name, the registry's key-value store and the server
// object repository. The processes and the test meet through files in a shared folder: a process
// announces a step by a file, the test answers by a file, so every wait is for an event.
#include "../ServerObjects.h"

#include "StandInFixtures.h"

#include "hx_test/LayerTimerRelease.h"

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
using application::test::announce;
using application::test::awaitFile;
using application::test::jqOutput;
using application::test::Note;
using application::test::RoleProcess;
using application::test::RolesAtStandIn;
using application::test::standInEntry;
namespace fs = std::filesystem;

int const cKeysPerProcess = 100;
int const cBurst = 10;
int const cWaitMs = 60000;
char const* const cSuite = "ServerObjectsAcrossProcesses";

TEST(ServerObjectsAcrossProcesses, WritesOfTwoProcessesMeetAndSurviveAGatewayRestart)
{
    RolesAtStandIn roles;
    hx::test::DevServer& server = roles.gateway.mServer;
    ASSERT_TRUE(server.started()) << server.startOutput();
    fs::path const& folder = roles.folder;

    hx::test::Peer a(roles.roleCommand(cSuite, "A"));
    ASSERT_TRUE(awaitFile(folder, "A.created")) << hx::test::readFile(folder / "A.failed");
    hx::test::Peer b(roles.roleCommand(cSuite, "B"));
    ASSERT_TRUE(awaitFile(folder, "B.found")) << hx::test::readFile(folder / "B.failed");

    // Mid-burst, the gateway goes and comes back; both write on meanwhile, then reconnect.
    ASSERT_TRUE(awaitFile(folder, "A.half") && awaitFile(folder, "B.half"));
    ASSERT_TRUE(server.control("gateway", "stop"));
    roles.gateway.mSsh->stop();
    announce(folder, "gateway.down");
    ASSERT_TRUE(awaitFile(folder, "A.written") && awaitFile(folder, "B.written"));
    ASSERT_TRUE(server.control("gateway", "start"));
    roles.gateway.forward();
    announce(folder, "reconnect");

    ASSERT_TRUE(awaitFile(folder, "A.equal") && awaitFile(folder, "B.equal"));
    std::string const values = hx::test::readFile(folder / "A.equal");
    EXPECT_EQ(values, hx::test::readFile(folder / "B.equal"));
    EXPECT_NE(values.find("a99=A99\n"), std::string::npos) << values;
    EXPECT_NE(values.find("alive~A=1\n"), std::string::npos) << values;

    // Read from outside: the entry holds the type, the version and every key of both, nothing more.
    std::string const entry = standInEntry(roles.rpc, "Note~shared");
    std::string const fields
        = jqOutput("[.[\"$type\"], .[\"$version\"], .a99, .b0, (keys | length | tostring)] | join(\" \")", entry);
    EXPECT_EQ(fields, "Note 2.1 A99 B0 " + std::to_string(2 * cKeysPerProcess + 3) + "\n") << entry;

    // A third process with another lock code is refused by the store.
    hx::test::Peer c(roles.roleCommand(cSuite, "C"));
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
    RoleProcess process;
    ASSERT_FALSE(process.role.empty());
    std::string const& role = process.role;
    fs::path const& folder = process.folder;
    auto fail = [&](std::string const& why) { process.fail(why); };

    hx::test::Client& client = process.client;
    hx::test::ServicesOnClient& services = process.services;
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
        // Appended, not "a" + number: GCC 12 at -O3 reports a false overlap (-Wrestrict) there.
        auto numbered = [](char letter, int i) { return std::string(1, letter).append(std::to_string(i)); };
        auto complete = [&] {
            for (int i = 0; i < cKeysPerProcess; ++i)
                if (!has(numbered('a', i), numbered('A', i)) || !has(numbered('b', i), numbered('B', i)))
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
