// Two processes of this binary at the local stand-in, each with a connected facade that knows the
// model's types: A asks twice for the singleton that publishes its login session's resource, B
// finds that resource at its address. A's store calls are tapped; the entry is read from outside
// through the stand-in's JSON-RPC port and jq. The processes and the test meet through files.
#include "StandInFixtures.h"

#include "domainmodel/LocalWindowsSessionResource.h"
#include "domainmodel/factories/DM_Builder.h"
#include "service/DO_Repository.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace session_resource_across_processes {
namespace {

using application::dm::DistributedDO_Base;
using application::dm::LocalWindowsSessionResource;
using application::dm::WindowsSessionResource;
using application::service::DO_Repository;
using application::test::announce;
using application::test::awaitFile;
using application::test::RoleProcess;
using application::test::RolesAtStandIn;
using application::test::StoreTap;
namespace fs = std::filesystem;

int const cWaitMs = 60000;
char const* const cSuite = "SessionResourceAcrossProcesses";

TEST(SessionResourceAcrossProcesses, TwoRequestsPublishOneResourceThatAnotherProcessFinds)
{
    RolesAtStandIn roles;
    ASSERT_TRUE(roles.gateway.mServer.started()) << roles.gateway.mServer.startOutput();
    fs::path const& folder = roles.folder;
    auto failure = [&](char const* role) { return hx::test::readFile(folder / (std::string(role) + ".failed")); };

    hx::test::Peer a(roles.roleCommand(cSuite, "A"));
    ASSERT_TRUE(awaitFile(folder, "A.published")) << failure("A");
    std::string const homeA = hx::test::readFile(folder / "A.home");
    ASSERT_FALSE(homeA.empty());
    std::string const address = homeA + "/WindowsSessionResource~1";
    EXPECT_EQ(hx::test::readFile(folder / "A.published"), address);
    // The record: its own process's id second, the seventeen values of version 1.3.
    std::string const entry = application::test::standInEntry(roles.rpc, address);
    EXPECT_EQ(application::test::jqOutput(
                  "[.\"$home\", .\"$type\", .\"$version\", (.\"$value\" | fromjson | .[0] | length)] | @tsv", entry),
        "HOME_ONLINE\tWindowsSessionResource\t1.3\t17\n")
        << entry;
    EXPECT_EQ(application::test::jqOutput(".\"$value\" | fromjson | .[0][1]", entry),
        hx::test::readFile(folder / "A.pid") + "\n")
        << entry;
    // Every store call A made names that one entry.
    std::string const calls = hx::test::readFile(folder / "A.calls");
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(application::test::jqOutput("select(.[0] != \"" + address + "\")", calls), "") << calls;

    hx::test::Peer b(roles.roleCommand(cSuite, "B"));
    ASSERT_TRUE(awaitFile(folder, "B.found")) << failure("B");
    EXPECT_EQ(hx::test::readFile(folder / "B.found"), "WindowsSessionResource 1.3 " + address + " 7");
    EXPECT_NE(hx::test::readFile(folder / "B.home"), homeA);

    announce(folder, "stop");
    EXPECT_TRUE(a.exited(cWaitMs));
    EXPECT_TRUE(b.exited(cWaitMs));
    EXPECT_FALSE(fs::exists(folder / "A.failed")) << failure("A");
    EXPECT_FALSE(fs::exists(folder / "B.failed")) << failure("B");
}

// A: asks for the singleton twice, waits until its resource is stored and announces its address
// and the store calls' parameters, one a line.
void runPublisher(RoleProcess& process, DO_Repository& facade, StoreTap& tap)
{
    hx::test::Client& client = process.client;
    SmartPtr<WindowsSessionResource> resource;
    std::string twice;
    client.run([&] {
        SmartPtr<LocalWindowsSessionResource> const first = facade.instance<LocalWindowsSessionResource>();
        SmartPtr<LocalWindowsSessionResource> const second = facade.instance<LocalWindowsSessionResource>();
        if (first != second || !first || first->mResource != second->mResource)
            twice = "two singletons or resources";
        else
            resource = first->mResource;
    });
    if (!resource)
        return process.fail(twice.empty() ? "no resource" : twice);
    auto stored = [&] {
        uint32_t state = 0;
        client.run([&] { state = resource->syncState(); });
        return (state & DistributedDO_Base::cValuePresent) != 0;
    };
    if (!hx::test::eventually(stored, cWaitMs))
        return process.fail("the resource was not stored");
    std::string address;
    std::string params;
    client.run([&] {
        address = resource->getAddr();
        for (std::string const& call : tap.calls())
            params += call.substr(call.find(' ') + 1) + "\n";
    });
    announce(process.folder, "A.home", process.services.home());
    announce(process.folder, "A.pid", std::to_string(getpid()));
    announce(process.folder, "A.calls", params);
    announce(process.folder, "A.published", address);
    awaitFile(process.folder, "stop", 10 * cWaitMs);
    client.run([&] { resource = nullptr; });
}

// B: finds the resource at the address A announced.
void runFinder(RoleProcess& process, DO_Repository& facade)
{
    hx::test::Client& client = process.client;
    hx::test::Outcomes found;
    SmartPtr<WindowsSessionResource> copy;
    std::string const address = hx::test::readFile(process.folder / "A.published");
    client.run([&] {
        facade.findWindowsResource(
            application::dm::Identity(address),
            [&](SmartPtr<WindowsSessionResource> const& resource) {
                copy = resource;
                found.add("found");
            },
            [&](hx::ErrorID error) { found.add("error " + std::to_string(int(error))); });
    });
    if (!found.reach(1, cWaitMs) || found.lines()[0] != "found" || !copy)
        return process.fail("not found: " + (found.count() ? found.lines()[0] : std::string("no answer")));
    auto inSync = [&] {
        bool synced = false;
        client.run([&] { synced = copy->syncState() == DistributedDO_Base::cInSync; });
        return synced;
    };
    hx::test::eventually(inSync, cWaitMs);
    std::string seen;
    client.run([&] {
        seen = copy->getType() + " " + copy->getVersion() + " " + copy->getAddr() + " "
            + std::to_string(copy->syncState());
    });
    announce(process.folder, "B.home", process.services.home());
    announce(process.folder, "B.found", seen);
    awaitFile(process.folder, "stop", 10 * cWaitMs);
    client.run([&] { copy = nullptr; });
}

// One process of the test above: role, folder, SOCKS5 port and JSON-RPC address come from the
// environment.
TEST(SessionResourceAcrossProcesses, DISABLED_Role)
{
    RoleProcess process;
    ASSERT_FALSE(process.role.empty());
    hx::test::Client& client = process.client;
    std::unique_ptr<StoreTap> tap;
    std::unique_ptr<DO_Repository> facade;
    client.run([&] { tap = std::make_unique<StoreTap>(process.services); });
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(hx::test::eventually([&] { return process.services.connected(); }, cWaitMs));
    client.run([&] {
        facade.reset(DO_Repository::createConnected_Repository(process.services.repository.get()));
        application::dm::DM_Builder::addDefaultTypes(facade.get());
    });

    if (process.role == "A")
        runPublisher(process, *facade, *tap);
    else
        runFinder(process, *facade);
    client.run([&] {
        facade.reset();
        tap.reset();
    });
}

} // namespace
} // namespace session_resource_across_processes
