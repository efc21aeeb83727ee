// Two endpoints bound at the local stand-in, each with its own services and distributed object
// repository on its own thread, as two processes have them: A publishes, B copies and calls. The
// entries are read back by a checker of our own wire forms, python's socket and json, through the
// stand-in's JSON-RPC port, and turned into an object by jq.
#include "../DistributedObjects.h"

#include "StandInFixtures.h"

#include "hx_test/LayerTimerRelease.h"

#include "service/DistributedDO_Repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using application::dm::DistributedDO_Base;
using application::dm::DomainObject;
using application::service::DistributedDO_Repository;
using application::test::Meter;
using hx::test::eventually;

// One side with a distributed object repository knowing Meter, on the endpoint's thread.
struct Side : application::test::StandInSide {
    explicit Side(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        tapStoreCalls();
        client.run([&] {
            repository = std::make_unique<DistributedDO_Repository>(nullptr, services->repository.get());
            repository->creator().registerType<Meter>();
        });
    }
    ~Side()
    {
        client.run([&] {
            meter = nullptr;
            repository.reset();
        });
    }
    uint32_t syncState()
    {
        return on<uint32_t>([&] { return meter ? meter->syncState() : 0u; });
    }

    std::unique_ptr<DistributedDO_Repository> repository;
    // A's own meter, or B's copy of it.
    SmartPtr<Meter> meter;
};

// Collects the outcomes of B's calls on B's thread.
struct Calls : hx::delegate::CallBack {
    explicit Calls(hx::test::Outcomes& outcomes)
        : out(outcomes)
    {
    }
    ~Calls() override { disconnect_all(); }
    void onCount(int count) { out.add("count " + std::to_string(count)); }
    hx::delegate::signal<void(int)> counted() { return hx::delegate::bind(this, &Calls::onCount); }
    hx::test::Outcomes& out;
};

struct DistributedOverStandInTest : testing::Test {
    // The entry under `key` as one JSON object, keys sorted; empty when the store has none.
    std::string entry(std::string const& key)
    {
        return application::test::standInEntry(gateway.mServer.settings["DEVSERVER_RPC"], key);
    }
    static std::string expectedEntry(std::string const& value, std::string const& home)
    {
        return "{\"$home\":\"" + home + "\",\"$type\":\"Meter\",\"$value\":\"" + value + "\",\"$version\":\"1.0\"}";
    }
    // A publishes a meter holding "a" and 5; B finds it by address and keeps the copy.
    void publishAndCopy()
    {
        a.client.run([&] {
            a.meter = hx::smart_ptr::static_pointer_cast<Meter>(a.repository->resolve("Meter"));
            a.meter->name = "a";
            a.meter->count = 5;
            a.repository->onCreationDone(SmartPtr<DomainObject>(a.meter.get()));
            address = a.meter->getAddr();
        });
        // A subscription to a key the store does not hold yet fails at once.
        ASSERT_TRUE(eventually([&] { return !entry(address).empty(); }));
        hx::test::Outcomes found;
        b.client.run([&] {
            b.repository->find(
                address,
                [&](SmartPtr<DomainObject> const& copy) {
                    b.meter = hx::smart_ptr::static_pointer_cast<Meter>(copy);
                    found.add("found");
                },
                [&](hx::ErrorID error) { found.add("error " + std::to_string(int(error))); });
        });
        ASSERT_TRUE(found.reach(1));
        ASSERT_EQ(found.lines(), std::vector<std::string> { "found" });
    }

    hx::test::GatewaySocks gateway;
    Side a { gateway };
    Side b { gateway };
    std::string address;
};

TEST_F(DistributedOverStandInTest, TheCopyFollowsTheOwnersEntry)
{
    ASSERT_TRUE(a.connected && b.connected);
    ASSERT_NO_FATAL_FAILURE(publishAndCopy());
    EXPECT_EQ(address, a.services->home() + "/Meter~1");
    EXPECT_NE(a.services->home(), b.services->home());
    EXPECT_EQ(entry(address), expectedEntry("[[\\\"a\\\",5]]", "HOME_ONLINE"));
    EXPECT_EQ(b.syncState(), uint32_t(DistributedDO_Base::cInSync));
    EXPECT_EQ(b.on<std::string>([&] { return b.meter->name + " " + std::to_string(b.meter->count); }), "a 5");
    EXPECT_TRUE(b.on<bool>([&] { return b.meter->isForeignCopy(); }));

    a.client.run([&] {
        a.meter->count = 6;
        a.meter->notifyChange();
    });
    EXPECT_TRUE(eventually([&] { return b.on<int>([&] { return b.meter->count; }) == 6; }));
    EXPECT_EQ(entry(address), expectedEntry("[[\\\"a\\\",6]]", "HOME_ONLINE"));

    a.client.setNetwork(false);
    EXPECT_TRUE(eventually([&] { return b.syncState() == 5u; })) << b.syncState();
    EXPECT_EQ(entry(address), expectedEntry("[[\\\"a\\\",6]]", "HOME_OFFLINE"));
    a.client.setNetwork(true);
    EXPECT_TRUE(eventually([&] { return b.syncState() == 7u; })) << b.syncState();
    EXPECT_EQ(entry(address), expectedEntry("[[\\\"a\\\",6]]", "HOME_ONLINE"));

    hx::test::Outcomes removed;
    a.client.run([&] {
        a.repository->remove(
            a.meter.get(), [&] { removed.add("done"); },
            [&](hx::ErrorID error) { removed.add("error " + std::to_string(int(error))); });
    });
    ASSERT_TRUE(removed.reach(1));
    EXPECT_EQ(removed.lines(), std::vector<std::string> { "done" });
    EXPECT_TRUE(eventually([&] { return b.syncState() == uint32_t(DistributedDO_Base::cOwnerOnline); }))
        << b.syncState();
    EXPECT_EQ(b.on<std::string>([&] { return b.meter->disconnects.empty() ? "" : b.meter->disconnects[0]; }),
        std::to_string(int(hx::dl_KeyRemoved)));
    EXPECT_EQ(entry(address), "");
}

// What the stand-in took from the owner, in order: the logoff behaviour, then the whole entry; a
// change then sends "$value" alone.
TEST_F(DistributedOverStandInTest, ThePublicationReachesTheStoreInItsOrder)
{
    ASSERT_TRUE(a.connected && b.connected);
    ASSERT_NO_FATAL_FAILURE(publishAndCopy());
    a.client.run([&] {
        a.meter->count = 6;
        a.meter->notifyChange();
    });
    EXPECT_TRUE(eventually([&] { return b.on<int>([&] { return b.meter->count; }) == 6; }));
    std::string const key = "\"" + address + "\"";
    EXPECT_EQ(a.storeCalls(),
        (std::vector<std::string> {
            "kvs::combine_and_rm_after_logoff [" + key + R"(,"",[["$home","HOME_OFFLINE"]],[]])",
            "kvs::combine_and_expire [" + key
                + R"(,[["$home","HOME_ONLINE"],["$type","Meter"],["$value","[[\"a\",5]]"],["$version","1.0"]],259200])",
            "kvs::combine [" + key + R"(,[["$value","[[\"a\",6]]"]]])" }));
    EXPECT_EQ(b.storeCalls(), std::vector<std::string> { "kvs::subscribe [" + key + "]" });
}

TEST_F(DistributedOverStandInTest, ACopyCallsTheOwnersFunctionAsItself)
{
    ASSERT_TRUE(a.connected && b.connected);
    ASSERT_NO_FATAL_FAILURE(publishAndCopy());
    hx::test::Outcomes outcomes;
    std::unique_ptr<Calls> calls;
    b.client.run([&] {
        calls = std::make_unique<Calls>(outcomes);
        auto const failed = [&](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); };
        b.meter->invoke("add", &Meter::add, 3, calls->counted(), failed);
        b.meter->invoke("add", &Meter::add, -1, calls->counted(), failed);
    });
    ASSERT_TRUE(outcomes.reach(2));
    EXPECT_EQ(outcomes.lines(),
        (std::vector<std::string> { "count 8", "error " + std::to_string(int(hx::hx_WrongParameter)) }));
    EXPECT_EQ(a.on<std::vector<std::string>>([&] { return a.meter->callers; }),
        (std::vector<std::string> { b.services->home(), b.services->home() }));
    EXPECT_TRUE(eventually([&] { return b.on<int>([&] { return b.meter->count; }) == 8; }));

    hx::test::Outcomes removed;
    a.client.run([&] {
        a.repository->remove(
            a.meter.get(), [&] { removed.add("done"); }, [](hx::ErrorID) {});
    });
    ASSERT_TRUE(removed.reach(1));
    EXPECT_TRUE(eventually([&] { return !(b.syncState() & DistributedDO_Base::cValuePresent); }));

    hx::test::Outcomes refused;
    b.client.run([&] {
        auto const failed = [&](hx::ErrorID error) { refused.add("error " + std::to_string(int(error))); };
        b.meter->invoke("subtract", &Meter::add, 1, calls->counted(), failed);
        b.meter->invoke("add", &Meter::add, 1, calls->counted(), failed);
        EXPECT_EQ(refused.count(), 0u) << "answered inside invoke";
    });
    ASSERT_TRUE(refused.reach(2));
    EXPECT_EQ(refused.lines(),
        (std::vector<std::string> { "error " + std::to_string(int(hx::sl_UnknownMethod)),
            "error " + std::to_string(int(hx::sl_ObjectWasRemoved)) }));
    b.client.run([&] { calls.reset(); });
}

} // namespace
