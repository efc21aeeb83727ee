// Two processes of this binary at the local stand-in: A publishes a distributed object, B copies it
// and calls it by name. Each process has the program's own stack (an endpoint over the gateway's
// SOCKS5 forward, the RPC service, the registry's key-value store, the distributed object
// repository). The entry is read from outside through the stand-in's JSON-RPC port and jq. The
// processes and the test meet through files in a shared folder, so every wait is for an event.
#include "../DistributedObjects.h"

#include "StandInFixtures.h"

#include "hx_test/LayerTimerRelease.h"

#include "service/DistributedDO_Repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace distributed_across_processes {
namespace {

using application::dm::DistributedDO_Base;
using application::dm::DomainObject;
using application::service::DistributedDO_Repository;
using application::test::announce;
using application::test::awaitFile;
using application::test::errorText;
using application::test::Meter;
using application::test::RoleProcess;
using application::test::RolesAtStandIn;
using application::test::standInEntry;
using application::test::StoreTap;
namespace fs = std::filesystem;

int const cWaitMs = 60000;
// A's renewal period, injected short so that a renewal comes while the test runs.
uint32_t const cShortRenewalMs = 500;
char const* const cSuite = "DistributedAcrossProcesses";

std::string joined(std::vector<std::string> const& items)
{
    std::string text;
    for (std::string const& item : items)
        text += item + "\n";
    return text;
}

std::vector<std::string> lineList(std::string const& text)
{
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        items.push_back(line);
    return items;
}

// What `body` gives on the client's thread.
template <class R> R valueOn(hx::test::Client& client, std::function<R()> const& body)
{
    R result {};
    client.run([&] { result = body(); });
    return result;
}

std::string meterEntry(std::string const& value, std::string const& home)
{
    return "{\"$home\":\"" + home + "\",\"$type\":\"Meter\",\"$value\":\"" + value + "\",\"$version\":\"1.0\"}";
}

// The answers of B's calls, on B's thread.
struct CallAnswers : hx::delegate::CallBack {
    ~CallAnswers() override { disconnect_all(); }
    void onCount(int count) { out.add("count " + std::to_string(count)); }
    hx::delegate::signal<void(int)> counted() { return hx::delegate::bind(this, &CallAnswers::onCount); }
    void invoke(Meter& copy, std::string const& name, int amount)
    {
        copy.invoke(name, &Meter::add, amount, counted(), [this](hx::ErrorID error) { out.add(errorText(error)); });
    }
    hx::test::Outcomes out;
};

TEST(DistributedAcrossProcesses, ACopyInAnotherProcessFollowsAndCallsTheOwner)
{
    RolesAtStandIn roles;
    ASSERT_TRUE(roles.gateway.mServer.started()) << roles.gateway.mServer.startOutput();
    fs::path const& folder = roles.folder;
    auto failure = [&](char const* role) { return hx::test::readFile(folder / (std::string(role) + ".failed")); };
    auto entry = [&](std::string const& key) { return standInEntry(roles.rpc, key); };

    hx::test::Peer a(roles.roleCommand(cSuite, "A"));
    ASSERT_TRUE(awaitFile(folder, "A.published")) << failure("A");
    std::string const address = hx::test::readFile(folder / "A.published");
    std::string const homeA = address.substr(0, address.find('/'));
    EXPECT_EQ(address, homeA + "/Meter~1");
    EXPECT_EQ(entry(address), meterEntry("[[\\\"a\\\",5]]", "HOME_ONLINE"));

    hx::test::Peer b(roles.roleCommand(cSuite, "B"));
    ASSERT_TRUE(awaitFile(folder, "B.found")) << failure("B");
    EXPECT_EQ(hx::test::readFile(folder / "B.found"), "7 a 5");
    std::string const homeB = hx::test::readFile(folder / "B.home");
    EXPECT_NE(homeB, homeA);

    announce(folder, "change");
    ASSERT_TRUE(awaitFile(folder, "B.changed")) << failure("B");
    EXPECT_EQ(hx::test::readFile(folder / "B.changed"), "a 6");
    EXPECT_EQ(entry(address), meterEntry("[[\\\"a\\\",6]]", "HOME_ONLINE"));
    announce(folder, "calls");
    ASSERT_TRUE(awaitFile(folder, "A.calls")) << failure("A");
    std::string const key = "\"" + address + "\"";
    // A connection notice that comes after the first full write writes the entry again, and the
    // store takes it alike: a repeat of that pair right after it counts once.
    std::vector<std::string> calls = lineList(hx::test::readFile(folder / "A.calls"));
    if (calls.size() >= 4 && std::equal(calls.begin(), calls.begin() + 2, calls.begin() + 2))
        calls.erase(calls.begin() + 2, calls.begin() + 4);
    EXPECT_EQ(joined(calls),
        joined({ "kvs::combine_and_rm_after_logoff [" + key + R"(,"",[["$home","HOME_OFFLINE"]],[]])",
            "kvs::combine_and_expire [" + key
                + R"(,[["$home","HOME_ONLINE"],["$type","Meter"],["$value","[[\"a\",5]]"],["$version","1.0"]],259200])",
            "kvs::combine [" + key + R"(,[["$value","[[\"a\",6]]"]]])" }));

    // B's calls run in A with B's home as the caller; a refused one comes back as its error.
    announce(folder, "invoke");
    ASSERT_TRUE(awaitFile(folder, "B.invoked")) << failure("B");
    EXPECT_EQ(hx::test::readFile(folder / "B.invoked"), joined({ "count 9", errorText(hx::hx_WrongParameter) }));
    announce(folder, "callers");
    ASSERT_TRUE(awaitFile(folder, "A.callers")) << failure("A");
    EXPECT_EQ(hx::test::readFile(folder / "A.callers"), joined({ homeB, homeB }));
    // The renewal names A's alive address with the life of 72 hours.
    ASSERT_TRUE(awaitFile(folder, "A.renewed")) << failure("A");
    EXPECT_EQ(hx::test::readFile(folder / "A.renewed"), "kvs::expire [[" + key + "],259200]");

    // A's connection ends and comes back: B's copy loses the owner's bit and gets it again.
    announce(folder, "A.offline");
    ASSERT_TRUE(awaitFile(folder, "B.offline")) << failure("B");
    EXPECT_EQ(entry(address), meterEntry("[[\\\"a\\\",9]]", "HOME_OFFLINE"));
    announce(folder, "A.online");
    ASSERT_TRUE(awaitFile(folder, "B.online")) << failure("B");
    EXPECT_EQ(entry(address), meterEntry("[[\\\"a\\\",9]]", "HOME_ONLINE"));

    // A removes: the store's answer reaches A, B's copy keeps only the owner's bit and is told.
    announce(folder, "remove");
    ASSERT_TRUE(awaitFile(folder, "A.removed")) << failure("A");
    EXPECT_EQ(hx::test::readFile(folder / "A.removed"), "done");
    ASSERT_TRUE(awaitFile(folder, "B.disconnected")) << failure("B");
    EXPECT_EQ(hx::test::readFile(folder / "B.disconnected"),
        std::to_string(DistributedDO_Base::cOwnerOnline) + " " + std::to_string(int(hx::dl_KeyRemoved)));
    EXPECT_EQ(entry(address), "");
    ASSERT_TRUE(awaitFile(folder, "B.refused")) << failure("B");
    EXPECT_EQ(hx::test::readFile(folder / "B.refused"),
        joined({ errorText(hx::sl_UnknownMethod), errorText(hx::sl_ObjectWasRemoved) }));

    announce(folder, "stop");
    EXPECT_TRUE(a.exited(cWaitMs) && b.exited(cWaitMs));
    for (char const* role : { "A", "B" })
        EXPECT_FALSE(fs::exists(folder / (std::string(role) + ".failed"))) << failure(role);
}

// A: publishes the meter, changes it, hands out its store calls and callers, goes off the network
// and back, removes the meter.
void runOwner(RoleProcess& process, DistributedDO_Repository& repository, StoreTap& tap)
{
    hx::test::Client& client = process.client;
    fs::path const& folder = process.folder;
    SmartPtr<Meter> meter;
    client.run([&] {
        meter = hx::smart_ptr::static_pointer_cast<Meter>(repository.resolve("Meter"));
        meter->name = "a";
        meter->count = 5;
        repository.onCreationDone(SmartPtr<DomainObject>(meter.get()));
    });
    std::string const address = valueOn<std::string>(client, [&] { return meter->getAddr(); });
    announce(folder, "A.published", address);

    if (!awaitFile(folder, "change"))
        return process.fail("no change asked");
    client.run([&] {
        meter->count = 6;
        meter->notifyChange();
    });
    if (!awaitFile(folder, "calls"))
        return process.fail("no calls asked");
    announce(folder, "A.calls", joined(valueOn<std::vector<std::string>>(client, [&] { return tap.calls(); })));
    if (!awaitFile(folder, "callers"))
        return process.fail("no callers asked");
    std::string const renewal = "kvs::expire [[\"" + address + "\"],259200]";
    auto const renewed = [&] {
        return valueOn<bool>(client,
            [&] { return std::find(tap.tap->sent.begin(), tap.tap->sent.end(), renewal) != tap.tap->sent.end(); });
    };
    if (!hx::test::eventually(renewed, cWaitMs))
        return process.fail("no renewal of " + address);
    announce(folder, "A.renewed", renewal);
    announce(folder, "A.callers", joined(valueOn<std::vector<std::string>>(client, [&] { return meter->callers; })));

    if (!awaitFile(folder, "A.offline"))
        return process.fail("no offline asked");
    client.setNetwork(false);
    if (!awaitFile(folder, "A.online"))
        return process.fail("no online asked");
    client.setNetwork(true);

    if (!awaitFile(folder, "remove"))
        return process.fail("no remove asked");
    hx::test::Outcomes removed;
    client.run([&] {
        repository.remove(
            meter.get(), [&] { removed.add("done"); }, [&](hx::ErrorID error) { removed.add(errorText(error)); });
    });
    if (!removed.reach(1, cWaitMs))
        return process.fail("the remove was not answered");
    announce(folder, "A.removed", removed.lines()[0]);
    client.run([&] { meter = nullptr; });
}

// B: finds A's meter, follows it and calls it.
void runCopy(RoleProcess& process, DistributedDO_Repository& repository)
{
    hx::test::Client& client = process.client;
    fs::path const& folder = process.folder;
    SmartPtr<Meter> copy;
    hx::test::Outcomes found;
    std::string const address = hx::test::readFile(folder / "A.published");
    client.run([&] {
        repository.find(
            address,
            [&](SmartPtr<DomainObject> const& made) {
                copy = hx::smart_ptr::static_pointer_cast<Meter>(made);
                found.add("found");
            },
            [&](hx::ErrorID error) { found.add(errorText(error)); });
    });
    if (!found.reach(1, cWaitMs) || found.lines()[0] != "found")
        return process.fail("not found: " + joined(found.lines()));
    auto state = [&] { return valueOn<uint32_t>(client, [&] { return copy->syncState(); }); };
    auto reads
        = [&] { return valueOn<std::string>(client, [&] { return copy->name + " " + std::to_string(copy->count); }); };
    announce(folder, "B.home", process.services.home());
    announce(folder, "B.found", std::to_string(state()) + " " + reads());

    if (!awaitFile(folder, "change"))
        return process.fail("no change made");
    if (!hx::test::eventually([&] { return reads() == "a 6"; }, cWaitMs))
        return process.fail("the change did not arrive: " + reads());
    announce(folder, "B.changed", reads());

    if (!awaitFile(folder, "invoke"))
        return process.fail("no invoke asked");
    std::unique_ptr<CallAnswers> answers;
    client.run([&] {
        answers = std::make_unique<CallAnswers>();
        answers->invoke(*copy, "add", 3);
        answers->invoke(*copy, "add", -1);
    });
    if (!answers->out.reach(2, cWaitMs))
        return process.fail("calls unanswered");
    announce(folder, "B.invoked", joined(answers->out.lines()));

    if (!hx::test::eventually([&] { return state() == 5u; }, cWaitMs))
        return process.fail("the owner's loss was not seen: " + std::to_string(state()));
    announce(folder, "B.offline");
    if (!hx::test::eventually([&] { return state() == 7u; }, cWaitMs))
        return process.fail("the owner's return was not seen: " + std::to_string(state()));
    announce(folder, "B.online");

    auto told = [&] {
        return valueOn<std::string>(client, [&] { return copy->disconnects.empty() ? "" : copy->disconnects[0]; });
    };
    if (!hx::test::eventually([&] { return state() == DistributedDO_Base::cOwnerOnline && !told().empty(); }, cWaitMs))
        return process.fail("the removal was not seen: " + std::to_string(state()));
    announce(folder, "B.disconnected", std::to_string(state()) + " " + told());

    client.run([&] {
        answers = std::make_unique<CallAnswers>();
        answers->invoke(*copy, "subtract", 1);
        answers->invoke(*copy, "add", 1);
    });
    if (!answers->out.reach(2, cWaitMs))
        return process.fail("refused calls unanswered");
    announce(folder, "B.refused", joined(answers->out.lines()));
    client.run([&] {
        answers.reset();
        copy = nullptr;
    });
}

// One process of the test above: its role, the shared folder, the SOCKS5 port and the JSON-RPC
// server's address come from the environment.
TEST(DistributedAcrossProcesses, DISABLED_Role)
{
    RoleProcess process;
    ASSERT_FALSE(process.role.empty());
    hx::test::Client& client = process.client;
    std::unique_ptr<StoreTap> tap;
    std::unique_ptr<DistributedDO_Repository> repository;
    client.run([&] {
        tap = std::make_unique<StoreTap>(process.services);
        repository = std::make_unique<DistributedDO_Repository>(nullptr, process.services.repository.get(),
            process.role == "A" ? cShortRenewalMs : DistributedDO_Repository::cRenewalPeriodMs);
        repository->creator().registerType<Meter>();
    });
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(hx::test::eventually([&] { return process.services.connected(); }, cWaitMs));

    if (process.role == "A")
        runOwner(process, *repository, *tap);
    else
        runCopy(process, *repository);
    awaitFile(process.folder, "stop");
    client.run([&] {
        repository.reset();
        tap.reset();
    });
}

} // namespace
} // namespace distributed_across_processes
