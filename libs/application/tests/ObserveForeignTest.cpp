#include "DistributedObjects.h"
#include "FakeRpcService.h"

#include "hx_test/LogCapture.h"
#include "hx_test/Workers.h"

#include "domainmodel/Identity.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "network/KeyValueService.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveForeign.h"
#include "service/ServiceRepository.h"
#include "service/StoreEntry.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::DistributedDO_Base;
using application::service::ObserveForeign;
using application::test::errorText;
using application::test::FakeRpcService;
using application::test::Meter;
using Lines = std::vector<std::string>;
using Map = ObserveForeign::Map;

// An entry as the owner writes it.
Map entry(std::string const& value, std::string const& home = "HOME_ONLINE")
{
    return Map { { "$type", "Meter" }, { "$version", "1.0" }, { "$value", value }, { "$home", home } };
}

// A session resource's record as its owner publishes it: the screen's local URL carries the VNC
// password, the SFTP URL a login and its passphrase. `whole` false cuts it after the SFTP URL.
std::string const cStoredVncPassword = "VncGeheim#17";
std::string const cStoredSftpLogin = "sftpanna";
std::string const cStoredSftpPassword = "SftpGeheim#23";

std::string storedResourceRecord(bool whole)
{
    std::string const pair = "[\"1.0\",[\"127.0.0.1\",\"\",\"5901\",\"vnc\",\"\",\"\",\"" + cStoredVncPassword
        + "\",0],[\"gateway\",\"\",\"4711\",\"vnc\",\"\",\"\",\"\",0]]";
    std::string const head = "[[4294967295,4242,\"/home/anna/Desktop/\"," + pair + "," + pair + "," + pair
        + ",[\"gateway\",\"\",\"2222\",\"sftp\",\"\",\"" + cStoredSftpLogin + "\",\"" + cStoredSftpPassword
        + "\",0],\"ssh-rsa 2048 aa:bb\",\"\",\"\"";
    if (!whole)
        return head + "]]";
    return head + ",false,false,\"anna\"," + pair + "," + pair + "," + pair + ",\"\"]]";
}

Map storedResourceEntry(std::string const& value, std::string const& version = "1.3")
{
    return Map { { "$type", "WindowsSessionResource" }, { "$version", version }, { "$value", value },
        { "$home", "HOME_ONLINE" } };
}

// This process is "homeB"; the copies follow entries of "homeA". Everything runs on the worker.
struct ObserveForeignTest : testing::Test {
    ObserveForeignTest()
    {
        on([&] {
            rpc = new FakeRpcService("homeB");
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(FakeRpcService::cServiceName, rpc);
            services->registerType<service::KeyValueService>();
            store = services->instance<service::KeyValueService>();
            creator = std::make_unique<application::service::DomainObjectCreator>();
            creator->registerType<Meter>();
            creator->registerType<application::test::Gauge>();
        });
    }
    ~ObserveForeignTest() override
    {
        on([&] {
            found.clear();
            observer = nullptr;
            store = nullptr;
            services.reset();
            rpc = nullptr;
            creator.reset();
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
    void observe(std::string const& address = "homeA/Meter~1")
    {
        on([&] { observer = new ObserveForeign(nullptr, nullptr, creator.get(), store, address); });
        settle();
    }
    void find()
    {
        on([&] {
            observer->awaitFindResult(
                [this](SmartPtr<application::dm::DomainObject> const& object) {
                    found.push_back(object);
                    answers.push_back("found " + object->getIdentity());
                },
                [this](hx::ErrorID id) { answers.push_back(errorText(id)); });
        });
    }
    Lines subscriptions()
    {
        Lines lines;
        on([&] {
            for (FakeRpcService::Call const& call : rpc->callsTo("kvs::subscribe"))
                lines.push_back(call.params);
        });
        return lines;
    }
    // The n-th subscription (from 0) delivers the fields.
    void deliver(size_t n, Map const& fields)
    {
        on([&] { rpc->callsTo("kvs::subscribe").at(n).onResult(service::middleware::encodeArgs(fields)); });
        settle();
    }
    // The n-th subscription delivers a text as the server sends it.
    void deliverText(size_t n, std::string const& text)
    {
        on([&] { rpc->callsTo("kvs::subscribe").at(n).onResult(text); });
        settle();
    }
    void lose(size_t n, hx::ErrorID id)
    {
        on([&] { rpc->callsTo("kvs::subscribe").at(n).onFailure(id); });
        settle();
    }
    void setConnected(bool connected)
    {
        on([&] {
            rpc->connected = connected;
            rpc->notifyChange();
        });
        settle();
    }
    SmartPtr<Meter> copy() const { return hx::smart_ptr::static_pointer_cast<Meter>(observer->copy()); }

    hx::test::Worker worker;
    SmartPtr<FakeRpcService> rpc;
    std::unique_ptr<service::ServiceRepository> services;
    SmartPtr<service::KeyValueService> store;
    std::unique_ptr<application::service::DomainObjectCreator> creator;
    SmartPtr<ObserveForeign> observer;
    Lines answers;
    std::vector<SmartPtr<application::dm::DomainObject>> found;
};

TEST_F(ObserveForeignTest, TheFirstDeliveryMakesTheCopyForEveryWaitingFind)
{
    observe();
    EXPECT_EQ(subscriptions(), Lines { "[\"homeA/Meter~1\"]" });
    find();
    find();
    deliver(0, entry("[[\"a\",5]]"));
    EXPECT_EQ(answers, (Lines { "found Meter~1", "found Meter~1" }));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0] == found[1]);
    on([&] {
        SmartPtr<Meter> const meter = copy();
        ASSERT_TRUE(meter);
        EXPECT_TRUE(found[0] == SmartPtr<application::dm::DomainObject>(meter.get()));
        EXPECT_EQ(meter->syncState(), uint32_t(DistributedDO_Base::cInSync));
        EXPECT_TRUE(meter->isForeignCopy());
        EXPECT_TRUE(meter->isCreationDone());
        EXPECT_EQ(meter->getAddr(), "homeA/Meter~1");
        EXPECT_EQ(meter->name, "a");
        EXPECT_EQ(meter->count, 5);
    });
}

TEST_F(ObserveForeignTest, AFirstDeliveryThatCannotBeReadMakesNoCopy)
{
    struct Row {
        char const* what;
        std::string address;
        Map fields;
        hx::ErrorID error;
        char const* logged;
    };
    Map gauge = entry("[[\"a\",5]]");
    gauge["$type"] = "Gauge";
    Map untyped = entry("[[\"a\",5]]");
    untyped.erase("$type");
    Map unversioned = entry("[[\"a\",5]]");
    unversioned["$version"] = "one";
    Map unknown = entry("[[\"a\",5]]");
    unknown["$type"] = "Unknown";
    Row const rows[] = {
        { "another registered type", "homeA/Meter~1", gauge, hx::sl_WrongType, "names the type" },
        { "no type", "homeA/Meter~1", untyped, hx::sl_WrongType, "names the type" },
        { "the key's type is unknown", "homeA/Unknown~1", unknown, hx::sl_UnknownType, nullptr },
        { "a value that does not read", "homeA/Meter~1", entry("[[5]]"), hx::sl_DataContentError, "does not read" },
        { "no value", "homeA/Meter~1", entry(""), hx::sl_DataContentError, "does not read" },
        { "a version that does not read", "homeA/Meter~1", unversioned, hx::sl_DataContentError, "does not read" },
    };
    hx::test::LogCapture capture;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        answers.clear();
        observe(row.address);
        find();
        std::string const logged = hx::test::LogCapture::loggedBy([&] { deliver(0, row.fields); });
        EXPECT_EQ(answers, Lines { errorText(row.error) });
        on([&] { EXPECT_FALSE(observer->copy()); });
        if (row.logged) {
            size_t const first = logged.find(row.logged);
            EXPECT_NE(first, std::string::npos) << logged;
            EXPECT_EQ(logged.find(row.logged, first + 1), std::string::npos) << "logged more than once: " << logged;
        }

        // The subscription stays; a later readable delivery of the key's type makes the copy.
        find();
        Map good = entry("[[\"b\",6]]");
        good["$type"] = application::dm::Identity(service::middleware::Addr(row.address).object).type();
        deliver(0, good);
        EXPECT_EQ(answers.size(), 2u);
        on([&] {
            EXPECT_EQ(bool(observer->copy()), row.error != hx::sl_UnknownType);
            rpc->calls.clear();
        });
    }
}

// The value is the owner's word and may hold passwords: what does not read is logged by its
// address, type, version and length, never by its text.
TEST_F(ObserveForeignTest, AResourceEntryThatDoesNotReadIsLoggedWithoutItsSecrets)
{
    on([&] { creator->registerType<application::dm::WindowsSessionResourceImpl>(); });
    std::string const address = "homeA/WindowsSessionResource~1";
    std::string const cut = storedResourceRecord(false);
    std::string const noEntry = service::middleware::encodeArgs(storedResourceEntry(cut));
    struct Row {
        char const* what;
        bool copied;
        std::string text;
        std::vector<std::string> logged;
    };
    Row const rows[] = {
        { "a first value that does not read", false, service::middleware::encodeArgs(storedResourceEntry(cut)),
            { "does not read", address, "WindowsSessionResource", "1.3", std::to_string(cut.size()) } },
        { "a later value that does not read", true, service::middleware::encodeArgs(storedResourceEntry(cut)),
            { "does not read", address, "1.3", std::to_string(cut.size()) } },
        { "a version that does not read", false,
            service::middleware::encodeArgs(storedResourceEntry(storedResourceRecord(true), "one")),
            { "does not read", address, "\"one\"", std::to_string(storedResourceRecord(true).size()) } },
        { "a delivery that is no entry", false, noEntry.substr(0, noEntry.size() - 4),
            { "could not decode", std::to_string(noEntry.size() - 4) } },
    };
    hx::test::LogCapture capture;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        observe(address);
        if (row.copied) {
            deliver(0, storedResourceEntry(storedResourceRecord(true)));
            on([&] {
                auto const resource
                    = hx::smart_ptr::static_pointer_cast<application::dm::WindowsSessionResourceImpl>(observer->copy());
                ASSERT_TRUE(resource);
                EXPECT_EQ(resource->vncUrl().local().passphrase(), cStoredVncPassword);
                EXPECT_EQ(resource->sftpServerUrl().login(), cStoredSftpLogin);
            });
        }
        std::string const logged = hx::test::LogCapture::loggedBy([&] { deliverText(0, row.text); });
        for (std::string const& part : row.logged)
            EXPECT_NE(logged.find(part), std::string::npos) << part << " in " << logged;
        for (std::string const& secret : { cStoredVncPassword, cStoredSftpLogin, cStoredSftpPassword })
            EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
        on([&] {
            EXPECT_EQ(bool(observer->copy()), row.copied);
            rpc->calls.clear();
        });
    }
}

TEST_F(ObserveForeignTest, LaterDeliveriesUpdateTheSameCopyOrLeaveItAsItWas)
{
    observe();
    deliver(0, entry("[[\"a\",5]]"));
    SmartPtr<Meter> first;
    on([&] { first = copy(); });
    ASSERT_TRUE(first);
    struct Listener : hx::delegate::CallBack {
        ~Listener() override { disconnect_all(); }
        void onChange() { ++changes; }
        int changes = 0;
    } listener;
    on([&] { first->changeSignal().connect(&listener, &Listener::onChange); });

    deliver(0, entry("[[\"b\",6]]"));
    on([&] {
        EXPECT_TRUE(copy() == first);
        EXPECT_EQ(first->name, "b");
        EXPECT_EQ(first->count, 6);
        EXPECT_EQ(listener.changes, 1);
    });

    Map gauge = entry("[[\"c\",7]]");
    gauge["$type"] = "Gauge";
    hx::test::LogCapture capture;
    for (Map const& bad : { entry("[[7]]", "HOME_OFFLINE"), gauge }) {
        std::string const logged = hx::test::LogCapture::loggedBy([&] { deliver(0, bad); });
        EXPECT_NE(logged.find("homeA/Meter~1"), std::string::npos) << logged;
        on([&] {
            EXPECT_EQ(first->name, "b");
            EXPECT_EQ(first->syncState(), uint32_t(DistributedDO_Base::cInSync)) << "bits of a refused delivery";
            EXPECT_EQ(listener.changes, 1);
        });
    }
}

TEST_F(ObserveForeignTest, OwnerOfflineAndConnectionLossClearTheirBits)
{
    observe();
    deliver(0, entry("[[\"a\",5]]"));
    deliver(0, entry("[[\"a\",5]]", "HOME_OFFLINE"));
    on([&] { EXPECT_EQ(copy()->syncState(), 5u); });
    deliver(0, entry("[[\"a\",5]]", "no state"));
    on([&] { EXPECT_EQ(copy()->syncState(), 5u); });
    deliver(0, entry("[[\"a\",5]]"));
    on([&] { EXPECT_EQ(copy()->syncState(), 7u); });

    setConnected(false);
    lose(0, hx::sl_ConnectionClosed);
    on([&] {
        EXPECT_EQ(copy()->syncState(), 3u) << "keeps its data while disconnected";
        EXPECT_EQ(copy()->disconnects, Lines { std::to_string(int(hx::sl_ConnectionClosed)) });
        EXPECT_EQ(copy()->name, "a");
    });
    find();
    settle();
    EXPECT_TRUE(answers.empty()) << "a find waits for a renewal";
    setConnected(false);
    EXPECT_EQ(answers, Lines { errorText(hx::sl_ConnectionClosed) });
    setConnected(true);
    EXPECT_EQ(subscriptions().size(), 2u);
    deliver(1, entry("[[\"a\",5]]"));
    on([&] { EXPECT_EQ(copy()->syncState(), 7u); });
}

TEST_F(ObserveForeignTest, ARemovedKeyClearsValueAndFollowingForGood)
{
    observe();
    deliver(0, entry("[[\"a\",5]]"));
    lose(0, hx::dl_KeyRemoved);
    on([&] {
        EXPECT_EQ(copy()->syncState(), 2u);
        EXPECT_EQ(copy()->disconnects, Lines { std::to_string(int(hx::dl_KeyRemoved)) });
        EXPECT_TRUE(observer->isSubscribed());
    });
    setConnected(true);
    EXPECT_EQ(subscriptions().size(), 1u) << "a removed key is not subscribed again";
}

TEST_F(ObserveForeignTest, WithoutCopyAFailedSubscriptionFailsTheFindsAndIsRenewed)
{
    on([&] { rpc->connected = false; });
    observe();
    find();
    setConnected(false);
    EXPECT_EQ(answers, Lines { errorText(hx::sl_ConnectionClosed) });
    EXPECT_TRUE(subscriptions().empty());

    setConnected(true);
    find();
    lose(0, hx::sl_NotConnectedToServer);
    EXPECT_EQ(answers, (Lines { errorText(hx::sl_ConnectionClosed), errorText(hx::sl_NotConnectedToServer) }));
    setConnected(true);
    EXPECT_EQ(subscriptions().size(), 2u);
}

} // namespace
