// The calls a server object's observer sends for creation, subscription, pushes and the expiring
// keys, in their order, against the local stand-in rather than a fake: the stand-in must accept each
// in turn, and its entry, read from outside, must end as the object says. The side's store passes
// the endpoint's server calls through a tap that notes them.
#include "../ServerObjects.h"

#include "StandInFixtures.h"

#include "hx_test/LayerTimerRelease.h"

#include "service/ServerDO_Repository.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::DomainObject;
using application::dm::Identity;
using application::dm::ServerDO;
using application::service::ServerDO_Repository;
using application::test::Note;
using hx::test::eventually;

// One process whose server object repository sends its store calls through the tap.
struct TappedSide : application::test::StandInSide {
    explicit TappedSide(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        tapStoreCalls();
        client.run([&] {
            repository = std::make_unique<ServerDO_Repository>(nullptr, services->repository.get());
            repository->creator().registerType<Note>();
        });
    }
    ~TappedSide()
    {
        client.run([&] {
            note = nullptr;
            repository.reset();
        });
    }
    // Sent and answered: a push whose answer is still on its way when the network goes is sent
    // again with the next connection, as it must be, and the calls below would differ by it.
    bool settled()
    {
        return on<bool>([&] {
            if (!note || note->changesNotYetSent() || note->syncState() != 3u)
                return false;
            ServerDO::Values pending;
            ServerDO::Keys erased;
            ServerDO::Keys lifecycleChanged;
            note->appendPendingTransactions(pending, erased, lifecycleChanged);
            return pending.empty() && erased.empty() && lifecycleChanged.empty();
        });
    }

    std::unique_ptr<ServerDO_Repository> repository;
    SmartPtr<ServerDO> note;
};

struct ServerObjectStoreCallsTest : testing::Test {
    std::string entry() { return application::test::standInEntry(gateway.mServer.settings["DEVSERVER_RPC"], cKey); }

    static constexpr char const* cKey = "Note~calls";
    hx::test::GatewaySocks gateway;
    TappedSide a { gateway };
};

TEST_F(ServerObjectStoreCallsTest, TheStandInTakesEachCallInTheOrderTheObserverSendsIt)
{
    ASSERT_TRUE(a.connected);
    hx::test::Outcomes outcomes;
    a.client.run([&] {
        a.repository->create(
            Identity(cKey), "c1",
            [](SmartPtr<ServerDO> const& made) {
                made->setExpiringKey("alive", "1");
                made->setPersistantKey("p", "1");
            },
            [&](SmartPtr<DomainObject> const& made) {
                a.note = hx::smart_ptr::static_pointer_cast<ServerDO>(made);
                outcomes.add("created");
            },
            [&](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); });
    });
    ASSERT_TRUE(outcomes.reach(1));
    ASSERT_EQ(outcomes.lines(), std::vector<std::string> { "created" });
    ASSERT_TRUE(eventually([&] { return a.settled(); }));
    EXPECT_EQ(entry(), R"({"$type":"Note","$version":"2.1","alive":"1","p":"1"})");

    // The expiring key goes with the connection and is written again with the next one.
    a.client.setNetwork(false);
    EXPECT_TRUE(eventually([&] { return entry() == R"({"$type":"Note","$version":"2.1","p":"1"})"; })) << entry();
    a.client.setNetwork(true);
    EXPECT_TRUE(eventually([&] { return entry() == R"({"$type":"Note","$version":"2.1","alive":"1","p":"1"})"; }))
        << entry();
    ASSERT_TRUE(eventually([&] { return a.settled(); }));

    a.client.run([&] {
        a.note->eraseKey("alive");
        a.note->setKey("p", "2");
    });
    EXPECT_TRUE(eventually([&] { return entry() == R"({"$type":"Note","$version":"2.1","p":"2"})"; })) << entry();
    ASSERT_TRUE(eventually([&] { return a.settled(); }));

    // Every connection notice that finds the connection working writes the expiring key again, and
    // a reconnect may bring more than one such notice: the store takes the repeat alike, so a repeat
    // of that pair right after the first counts once.
    std::vector<std::string> calls = a.storeCalls();
    std::string const rewrite[] = { R"(kvs::combine_and_rm_after_logoff ["Note~calls","c1",[],["alive"]])",
        R"(kvs::combine_and_rm_w_lockCode ["Note~calls","c1",[["alive","1"]],[]])" };
    for (size_t i = 6; i + 1 < calls.size(); ++i) {
        if (calls[i] == rewrite[0] && calls[i + 1] == rewrite[1] && calls[4] == rewrite[0] && calls[5] == rewrite[1])
            calls.erase(calls.begin() + long(i), calls.begin() + long(i) + 2);
    }
    EXPECT_EQ(calls,
        (std::vector<std::string> {
            R"(kvs::combine_and_rm_w_lockCode ["Note~calls","c1",[["$type","Note"],["$version","2.1"]],[]])",
            R"(kvs::subscribe_w_lockCode ["Note~calls","c1"])",
            R"(kvs::combine_and_rm_after_logoff ["Note~calls","c1",[],["alive"]])",
            R"(kvs::combine_and_rm_w_lockCode ["Note~calls","c1",[["alive","1"],["p","1"]],[]])",
            R"(kvs::combine_and_rm_after_logoff ["Note~calls","c1",[],["alive"]])",
            R"(kvs::combine_and_rm_w_lockCode ["Note~calls","c1",[["alive","1"]],[]])",
            R"(kvs::subscribe_w_lockCode ["Note~calls","c1"])",
            R"(kvs::combine_and_rm_after_logoff ["Note~calls","c1",[],[]])",
            R"(kvs::combine_and_rm_w_lockCode ["Note~calls","c1",[["p","2"]],["alive"]])" }));
}

} // namespace
