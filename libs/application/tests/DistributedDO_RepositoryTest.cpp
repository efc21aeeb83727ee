#include "DistributedObjects.h"
#include "FakeRpcService.h"

#include "hx_test/Eventually.h"
#include "hx_test/LayerTimerRelease.h"
#include "hx_test/Workers.h"

#include "network/KeyValueService.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::DistributedDO_Base;
using application::dm::DomainObject;
using application::dm::Identity;
using application::service::DistributedDO_Repository;
using application::test::errorText;
using application::test::FakeRpcService;
using application::test::Gauge;
using application::test::Meter;
using Lines = std::vector<std::string>;

// This process is "homeA". Everything runs on the worker.
struct DistributedDO_RepositoryTest : testing::Test {
    DistributedDO_RepositoryTest() { make(DistributedDO_Repository::cRenewalPeriodMs); }
    ~DistributedDO_RepositoryTest() override
    {
        on([&] {
            repository.reset();
            services.reset();
            rpc = nullptr;
        });
    }
    void make(uint32_t renewalPeriodMs)
    {
        on([&] {
            repository.reset();
            services.reset();
            rpc = new FakeRpcService("homeA");
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(FakeRpcService::cServiceName, rpc);
            services->registerType<service::KeyValueService>();
            repository = std::make_unique<DistributedDO_Repository>(nullptr, services.get(), renewalPeriodMs);
            repository->creator().registerType<Meter>();
            repository->creator().registerType<Gauge>();
        });
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Runs the queue through the longest chain a test starts: a connection change, the store's
    // change, the observer's slot and the answer it posts.
    void settle()
    {
        for (int hop = 0; hop < 3; ++hop)
            on([] {});
    }
    // Member method and params of the calls to the server since the last clear.
    Lines sent()
    {
        Lines lines;
        on([&] {
            for (FakeRpcService::Call const& call : rpc->callsBesidesRenewal())
                lines.push_back(call.addr.substr(call.addr.find("::") + 2) + " " + call.params);
        });
        return lines;
    }
    void clearCalls()
    {
        on([&] { rpc->calls.clear(); });
    }
    DistributedDO_Repository::OnFound found()
    {
        return [this](SmartPtr<DomainObject> const& object) { answers.push_back("found " + object->getIdentity()); };
    }
    DistributedDO_Repository::OnFailure failed()
    {
        return [this](hx::ErrorID id) { answers.push_back(errorText(id)); };
    }
    SmartPtr<Meter> createMeter()
    {
        SmartPtr<Meter> meter;
        on([&] { meter = hx::smart_ptr::static_pointer_cast<Meter>(repository->create("Meter")); });
        return meter;
    }
    // The foreign subscription of this address delivers an entry of its type.
    void deliver(std::string const& address, std::string const& value)
    {
        on([&] {
            for (FakeRpcService::Call const& call : rpc->callsTo("kvs::subscribe"))
                if (call.params == "[\"" + address + "\"]")
                    call.onResult(service::middleware::encodeArgs(service::KeyValueService::Map { { "$type", "Meter" },
                        { "$version", "1.0" }, { "$value", value }, { "$home", "HOME_ONLINE" } }));
        });
        settle();
    }

    hx::test::Worker worker;
    SmartPtr<FakeRpcService> rpc;
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<DistributedDO_Repository> repository;
    Lines answers;
};

TEST_F(DistributedDO_RepositoryTest, OwnObjectsAreNumberedAcrossTypesAndPublished)
{
    SmartPtr<Meter> const meter = createMeter();
    ASSERT_TRUE(meter);
    on([&] {
        EXPECT_EQ(meter->getIdentity(), "Meter~1");
        EXPECT_EQ(repository->create("Gauge")->getIdentity(), "Gauge~2");
        EXPECT_TRUE(repository->create("meter").isNull()) << "type names are exact";
        EXPECT_EQ(meter->syncState(), uint32_t(DistributedDO_Base::cInSync));
        EXPECT_FALSE(meter->isForeignCopy());
        EXPECT_TRUE(meter->isCreationDone());
        EXPECT_EQ(meter->getAddr(), "homeA/Meter~1");
    });
    Lines const calls = sent();
    ASSERT_EQ(calls.size(), 4u) << testing::PrintToString(calls);
    EXPECT_EQ(calls[0].rfind("combine_and_rm_after_logoff [\"homeA/Meter~1\"", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1].rfind("combine_and_expire [\"homeA/Meter~1\"", 0), 0u) << calls[1];
    EXPECT_EQ(calls[3].rfind("combine_and_expire [\"homeA/Gauge~2\"", 0), 0u) << calls[3];
    on([&] {
        SmartPtr<DomainObject> const resolved = repository->resolve("Meter");
        EXPECT_EQ(resolved->getIdentity(), "Meter~3");
        EXPECT_FALSE(resolved->isCreationDone());
    });
    EXPECT_EQ(sent(), calls) << "resolve publishes nothing";
}

TEST_F(DistributedDO_RepositoryTest, OwnObjectsAreFoundWithoutTheStore)
{
    createMeter();
    clearCalls();
    on([&] {
        for (char const* name : { "homeA/Meter~1", "Meter~1", "" })
            repository->find(name, found(), failed());
        EXPECT_TRUE(answers.empty()) << "answered inside find";
        EXPECT_TRUE(repository->withinCacheOfLocalObjs("homeA/Meter~1"));
        EXPECT_FALSE(repository->withinCacheOfLocalObjs("homeB/Meter~1"));
    });
    settle();
    EXPECT_EQ(answers, (Lines { "found Meter~1", "found Meter~1", errorText(hx::hx_WrongName) }));
    EXPECT_TRUE(sent().empty());
}

TEST_F(DistributedDO_RepositoryTest, AForeignFindSubscribesAtOnceAndOwnEntriesAreWrittenAgain)
{
    createMeter();
    clearCalls();
    on([&] {
        repository->find("homeB/Meter~1", found(), failed());
        std::vector<FakeRpcService::Call> const calls = rpc->callsBesidesRenewal();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].addr, "server/kvs::subscribe");
        EXPECT_EQ(calls[0].params, "[\"homeB/Meter~1\"]");
    });
    settle();
    Lines const calls = sent();
    ASSERT_EQ(calls.size(), 3u) << "the new observer's change notification";
    EXPECT_EQ(calls[1].rfind("combine_and_rm_after_logoff [\"homeA/Meter~1\"", 0), 0u) << calls[1];
    EXPECT_EQ(calls[2].rfind("combine_and_expire [\"homeA/Meter~1\"", 0), 0u) << calls[2];

    deliver("homeB/Meter~1", "[[\"b\",2]]");
    EXPECT_EQ(answers, Lines { "found Meter~1" });
    on([&] {
        repository->find("homeB/Meter~1", found(), failed());
        EXPECT_TRUE(repository->withinCacheOfForeignObjs("homeB/Meter~1"));
    });
    settle();
    EXPECT_EQ(answers, (Lines { "found Meter~1", "found Meter~1" }));
    Lines const after = sent();
    EXPECT_EQ(after.size(), 3u) << "an existing copy answers without a new subscription: " << after.back();
}

TEST_F(DistributedDO_RepositoryTest, AListFindAnswersOnceWithWhatWasFound)
{
    struct Row {
        char const* what;
        std::deque<Identity> identities;
        bool foreignExists;
        Lines objects;
    };
    Identity const own("Meter~1");
    Identity const foreign("homeB/Meter~7");
    Row const rows[] = {
        { "empty list", {}, false, {} },
        { "only the empty identity", { Identity() }, false, {} },
        { "one twice, the other missing", { own, foreign, own }, false, { "Meter~1" } },
        { "one twice, both there", { foreign, own, own }, true, { "Meter~1", "homeB/Meter~7" } },
        { "the empty identity first", { Identity(), own }, false, { "Meter~1" } },
    };
    createMeter();
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Lines> results;
        on([&] {
            repository->find(row.identities, [&](DistributedDO_Repository::ObjectList const& list) {
                Lines objects;
                for (SmartPtr<DomainObject> const& object : *list)
                    objects.push_back(static_cast<DistributedDO_Base const&>(*object).getAddr());
                results.push_back(objects);
            });
            EXPECT_TRUE(results.empty()) << "answered inside find";
        });
        settle();
        if (row.foreignExists)
            deliver("homeB/Meter~7", "[[\"c\",3]]");
        else
            on([&] {
                for (FakeRpcService::Call const& call : rpc->callsTo("kvs::subscribe"))
                    call.onFailure(hx::sl_NotConnectedToServer);
            });
        settle();
        ASSERT_EQ(results.size(), 1u);
        Lines expected;
        for (std::string const& object : row.objects)
            expected.push_back(object.find('/') == std::string::npos ? "homeA/" + object : object);
        EXPECT_EQ(results[0], expected);
        clearCalls();
    }
}

TEST_F(DistributedDO_RepositoryTest, RemovalHandsOnTheStoresAnswer)
{
    struct Row {
        char const* what;
        bool succeeds;
        std::string outcome;
    };
    Row const rows[] = { { "removed", true, "done" }, { "refused", false, errorText(hx::sl_NotConnectedToServer) } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        answers.clear();
        SmartPtr<Meter> const meter = createMeter();
        clearCalls();
        on([&] {
            repository->remove(
                meter.get(), [this] { answers.push_back("done"); }, failed());
            std::vector<FakeRpcService::Call> const calls = rpc->callsBesidesRenewal();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].params, "[[\"" + meter->getAddr() + "\"]]");
        });
        settle();
        EXPECT_TRUE(answers.empty()) << "answered before the store";
        on([&] {
            FakeRpcService::Call const removal = rpc->callsBesidesRenewal().at(0);
            if (row.succeeds)
                removal.onResult("[]");
            else
                removal.onFailure(hx::sl_NotConnectedToServer);
            EXPECT_TRUE(answers.empty()) << "not posted";
        });
        settle();
        EXPECT_EQ(answers, Lines { row.outcome });
        on([&] {
            EXPECT_EQ(meter->syncState(), 6u);
            repository->find(meter->getIdentity(), found(), failed());
        });
        settle();
        EXPECT_EQ(answers, (Lines { row.outcome, "found " + meter->getIdentity() })) << "still cached";
    }
}

TEST_F(DistributedDO_RepositoryTest, OnlyCachedOwnObjectsCanBeRemoved)
{
    createMeter();
    auto const done = [this] { answers.push_back("done"); };
    on([&] {
        repository->find("homeB/Meter~1", found(), failed());
        SmartPtr<Meter> const stranger(new Meter());
        stranger->setIdentity("Meter~1");
        repository->remove(nullptr, done, failed());
        repository->remove(stranger.get(), done, failed());
    });
    deliver("homeB/Meter~1", "[[\"b\",2]]");
    on([&] {
        repository->find(
            "homeB/Meter~1",
            [&](SmartPtr<DomainObject> const& copy) {
                repository->remove(hx::smart_ptr::static_pointer_cast<DistributedDO_Base>(copy), done, failed());
            },
            failed());
    });
    settle();
    EXPECT_EQ(answers,
        (Lines { errorText(hx::sl_ObjectIsNotLocal), errorText(hx::sl_ObjectIsNotLocal), "found Meter~1",
            errorText(hx::sl_ObjectIsNotLocal) }));
    Lines const calls = sent();
    EXPECT_FALSE(calls.empty());
    for (std::string const& call : calls)
        EXPECT_EQ(call.find("remove"), std::string::npos) << call;
}

TEST_F(DistributedDO_RepositoryTest, RenewalSetsTheLifeOfAliveEntries)
{
    // Every renewal since the last clear, the timer's too: all carry the same list then.
    auto const renewals = [&] {
        Lines lines;
        on([&] {
            for (FakeRpcService::Call const& call : rpc->callsTo("kvs::expire"))
                lines.push_back("expire " + call.params);
        });
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        return lines;
    };
    on([&] { repository->renewExpirationTime(); });
    EXPECT_EQ(renewals(), Lines { "expire [[],259200]" }) << "sent with no object too";
    SmartPtr<Meter> const first = createMeter();
    createMeter();
    createMeter();
    on([&] {
        repository->remove(
            first.get(), [] {}, [](hx::ErrorID) {});
        rpc->calls.clear();
        repository->renewExpirationTime();
    });
    EXPECT_EQ(renewals(), Lines { "expire [[\"homeA/Meter~2\",\"homeA/Meter~3\"],259200]" });
}

TEST_F(DistributedDO_RepositoryTest, RenewalRunsEveryPeriod)
{
    make(50);
    createMeter();
    // The period may come round once before the object is there: only renewals naming it count.
    auto const renewalsOfTheObject = [&] {
        size_t count = 0;
        on([&] {
            for (auto const& call : rpc->callsTo("kvs::expire"))
                count += call.params == "[[\"homeA/Meter~1\"],259200]" ? 1 : 0;
        });
        return count;
    };
    EXPECT_TRUE(hx::test::eventually([&] { return renewalsOfTheObject() >= 2; }));
}

} // namespace
