#include "DistributedObjects.h"
#include "FakeRpcService.h"

#include "hx_test/Workers.h"

#include "domainmodel/DistributedDO.h"
#include "presentation/JsonMessage.h"
#include "presentation/Message.h"
#include "service/ServiceRepository.h"
#include "vorna/VersionInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::DistributedDO;
using application::dm::DistributedDO_Base;
using application::test::FakeRpcService;
using application::test::Meter;
using Lines = std::vector<std::string>;

// Collects what reaches the caller of a function: the count or the error.
struct Answers : hx::delegate::CallBack {
    ~Answers() override { disconnect_all(); }
    void onCount(int count) { lines.push_back("count " + std::to_string(count)); }
    void onChange() { lines.push_back("changed"); }
    hx::delegate::signal<void(int)> counted() { return hx::delegate::bind(this, &Answers::onCount); }
    DistributedDO::OnFailure failed()
    {
        return [this](hx::ErrorID error) { lines.push_back("error " + std::to_string(int(error))); };
    }
    DistributedDO::OnResult result()
    {
        return [this](std::string const& text) { lines.push_back("result " + text); };
    }
    Lines lines;
};

// An own meter "Meter~1" at home "homeA" and a copy of "homeB/Meter~2", made and used on a worker.
struct DistributedDOTest : testing::Test {
    DistributedDOTest()
    {
        on([&] {
            services = std::make_unique<service::ServiceRepository>();
            rpc = new FakeRpcService("homeA");
            services->registerType(FakeRpcService::cServiceName, rpc);
            own = new Meter();
            own->setServices(services.get());
            own->setIdentity("Meter~1");
            own->setSyncState(DistributedDO_Base::cInSync);
            own->onCreationDone();
            copy = new Meter();
            copy->setServices(services.get());
            copy->setForeignCopy(true);
            copy->setAddr("homeB/Meter~2");
            copy->onCreationDone();
            answers = std::make_unique<Answers>();
        });
    }
    ~DistributedDOTest() override
    {
        on([&] {
            answers.reset();
            own = nullptr;
            copy = nullptr;
            rpc = nullptr;
            services.reset();
        });
    }
    void on(std::function<void()> body) { hx::test::runOn(worker, std::move(body)); }
    // Runs what the last task posted to the worker's queue.
    void settle()
    {
        on([] {});
    }

    hx::test::Worker worker;
    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<FakeRpcService> rpc;
    SmartPtr<Meter> own;
    SmartPtr<Meter> copy;
    std::unique_ptr<Answers> answers;
};

TEST_F(DistributedDOTest, JsonTextIsOneArrayOfTheValuesSerializeWrites)
{
    on([&] {
        own->name = "a";
        own->count = 5;
        EXPECT_EQ(own->asJsonString(), "[[\"a\",5]]");
        EXPECT_TRUE(copy->fromJsonString(own->asJsonString(), "1.3"));
        EXPECT_EQ(copy->name, "a");
        EXPECT_EQ(copy->count, 5);
        EXPECT_EQ(copy->versionsRead, Lines { "1.3.0.0" });

        sl::JsonMessage message;
        DistributedDO_Base const* none = nullptr;
        sl::RpcProperty<DistributedDO_Base const*>::serialize(message, &none);
        EXPECT_EQ(message.asCompactString(), "[]") << "a reference, which JSON leaves out";
    });
}

TEST_F(DistributedDOTest, ATextThatDoesNotReadLeavesTheCopyAsItWas)
{
    struct Row {
        char const* text;
        char const* version;
    };
    Row const rows[] = { { "", "1.0" }, { "not json", "1.0" }, { "{\"a\":5}", "1.0" }, { "[]", "1.0" },
        { "[5]", "1.0" }, { "[[\"b\"]]", "1.0" }, { "[[5,\"b\"]]", "1.0" }, { "[[\"b\",6]]", "" },
        { "[[\"b\",6]]", "x" }, { "[[\"b\",6]]", "-1.0" } };
    on([&] {
        copy->name = "a";
        copy->count = 5;
        for (Row const& row : rows) {
            SCOPED_TRACE(std::string(row.text) + " version " + row.version);
            EXPECT_FALSE(copy->fromJsonString(row.text, row.version));
            EXPECT_EQ(copy->name, "a");
            EXPECT_EQ(copy->count, 5);
        }
    });
}

TEST_F(DistributedDOTest, InSyncOnlyWithAllThreeBits)
{
    struct Row {
        uint32_t state;
        bool inSync;
    };
    Row const rows[] = { { 0, false }, { 3, false }, { 6, false }, { 7, true }, { 15, false } };
    on([&] {
        EXPECT_FALSE(application::dm::inSync(SmartPtr<DistributedDO_Base>()));
        for (Row const& row : rows) {
            SCOPED_TRACE(row.state);
            copy->setSyncState(row.state);
            EXPECT_EQ(application::dm::inSync(SmartPtr<DistributedDO_Base>(copy.get())), row.inSync);
        }
    });
}

TEST_F(DistributedDOTest, AChangeOfTheSyncStateNotifiesOnce)
{
    on([&] {
        copy->changeSignal().connect(answers.get(), &Answers::onChange);
        copy->setSyncState(DistributedDO_Base::cFollowed);
        copy->setSyncBits(DistributedDO_Base::cValuePresent);
    });
    settle();
    on([&] {
        EXPECT_EQ(answers->lines, Lines { "changed" });
        copy->setSyncBits(DistributedDO_Base::cValuePresent);
        copy->clearSyncBits(DistributedDO_Base::cOwnerOnline);
    });
    settle();
    on([&] {
        EXPECT_EQ(answers->lines, Lines { "changed" }) << "the state did not change";
        EXPECT_EQ(copy->syncState(), 5u);
    });
}

TEST_F(DistributedDOTest, AddressesOfObjectsAndFunctions)
{
    char const* const names[] = { "add", " add", "add\t", "\nadd\r\n", "/add/", "  add\t\t" };
    on([&] {
        EXPECT_EQ(own->getAddr(), "homeA/Meter~1");
        EXPECT_EQ(copy->getAddr(), "homeB/Meter~2");
        EXPECT_EQ(copy->getIdentity(), "Meter~2");
        for (char const* name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(own->fooAddr(name).addr(), "homeA/Meter~1::add");
            EXPECT_EQ(copy->fooAddr(name).addr(), "homeB/Meter~2::add");
        }
    });
}

TEST_F(DistributedDOTest, AnUnregisteredNameFailsAfterTheCallReturns)
{
    on([&] {
        copy->setSyncState(DistributedDO_Base::cInSync);
        for (Meter* meter : { own.get(), copy.get() }) {
            meter->invoke("subtract", &Meter::add, 1, answers->counted(), answers->failed());
            meter->invokeSubscribe("subtract", &Meter::add, 1, answers->counted(), answers->failed());
        }
        EXPECT_TRUE(answers->lines.empty()) << "answered inside invoke";
    });
    settle();
    on([&] {
        EXPECT_EQ(answers->lines, Lines(4, "error 100121"));
        EXPECT_TRUE(rpc->calls.empty());
        EXPECT_TRUE(own->callers.empty());
    });
}

TEST_F(DistributedDOTest, ACopySendsOnlyWhileItsValueIsPresent)
{
    struct Row {
        uint32_t state;
        bool sends;
    };
    Row const rows[] = { { 0, false }, { 2, false }, { 4, false }, { 6, false }, { 1, true }, { 7, true } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.state);
        on([&] {
            answers->lines.clear();
            rpc->calls.clear();
            copy->setSyncState(row.state);
            copy->invoke("add", &Meter::add, 3, answers->counted(), answers->failed());
        });
        settle();
        on([&] {
            if (!row.sends) {
                EXPECT_TRUE(rpc->calls.empty());
                EXPECT_EQ(answers->lines, Lines { "error 100267" });
                return;
            }
            EXPECT_TRUE(answers->lines.empty());
            ASSERT_EQ(rpc->calls.size(), 1u);
            EXPECT_EQ(rpc->calls[0].kind, "rpc");
            EXPECT_EQ(rpc->calls[0].addr, "homeB/Meter~2::add");
            EXPECT_EQ(rpc->calls[0].params, "[3]");
        });
    }
    EXPECT_TRUE(copy->callers.empty()) << "a copy never runs the function itself";
}

TEST_F(DistributedDOTest, TheOwnersAnswerReachesTheCopysCaller)
{
    on([&] {
        copy->setSyncState(DistributedDO_Base::cInSync);
        copy->invoke("add", &Meter::add, 3, answers->counted(), answers->failed());
        copy->invoke("add", &Meter::add, 4, answers->counted(), answers->failed());
        copy->invoke("add", &Meter::add, -1, answers->counted(), answers->failed());
        copy->invokeSubscribe("add", &Meter::add, 5, answers->counted(), answers->failed());
        ASSERT_EQ(rpc->calls.size(), 4u);
        EXPECT_EQ(rpc->calls[3].kind, "res");
        EXPECT_EQ(rpc->calls[3].params, "[5]");
        rpc->calls[0].onResult("[8]");
        rpc->calls[1].onResult("[\"eight\"]");
        rpc->calls[2].onFailure(hx::hx_WrongParameter);
        rpc->calls[3].onResult("[9]");
        rpc->calls[3].onResult("[10]");
        EXPECT_EQ(answers->lines,
            (Lines { "count 8", "error " + std::to_string(int(hx::sl_DataContentError)),
                "error " + std::to_string(int(hx::hx_WrongParameter)), "count 9", "count 10" }));
    });
}

TEST_F(DistributedDOTest, TheOwnersOwnCallRunsLaterWithItsOwnHomeAsCaller)
{
    on([&] {
        own->invoke("add", &Meter::add, 2, answers->counted(), answers->failed());
        own->invokeSubscribe("add", &Meter::add, -2, answers->counted(), answers->failed());
        EXPECT_TRUE(own->callers.empty()) << "ran inside invoke";
    });
    settle();
    on([&] {
        EXPECT_EQ(own->callers, (Lines { "homeA", "homeA" }));
        EXPECT_EQ(answers->lines, (Lines { "count 2", "error " + std::to_string(int(hx::hx_WrongParameter)) }));
        EXPECT_TRUE(rpc->calls.empty()) << "the local path uses no network";
    });
}

TEST_F(DistributedDOTest, AnIncomingCallRunsWithTheCallersHome)
{
    on([&] {
        rpc->rcv().invoke("Meter~1::add", "homeB", "[4]", answers->result(), answers->failed());
        rpc->rcv().invoke("Meter~1::add", "homeC", "[\"four\"]", answers->result(), answers->failed());
        EXPECT_EQ(own->callers, Lines { "homeB" });
        EXPECT_EQ(answers->lines, (Lines { "result [4]", "error " + std::to_string(int(hx::hx_WrongParameter)) }));
    });
}

TEST_F(DistributedDOTest, ACopyRecordsItsNamesButOffersNothing)
{
    on([&] {
        EXPECT_TRUE(copy->isRegistered("add"));
        rpc->rcv().invoke("Meter~2::add", "homeB", "[4]", answers->result(), answers->failed());
        EXPECT_EQ(answers->lines, Lines { "error 100121" });
        EXPECT_TRUE(copy->callers.empty());
    });
}

TEST_F(DistributedDOTest, AfterShutdownNoRegisteredFunctionRuns)
{
    on([&] {
        own->invoke("add", &Meter::add, 2, answers->counted(), answers->failed());
        own->onShutdownBegin();
        rpc->rcv().invoke("Meter~1::add", "homeB", "[4]", answers->result(), answers->failed());
    });
    settle();
    on([&] {
        EXPECT_TRUE(own->callers.empty());
        EXPECT_EQ(answers->lines, Lines { "error 100121" });
    });
}

} // namespace
