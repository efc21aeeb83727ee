// The stream object cache on real RPC servers: pairing by server, type and hash, the replacement of
// a dying master, the refusal of objects without a running server, and the trim order.
#include "ProxyTestClasses.h"

#include "hx_test/LayerTimerRelease.h"
#include "hx_test/Workers.h"

#include "block_device/ObjectCache.h"
#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using proxy_test::placed;
using proxy_test::TestStreamClient;
using proxy_test::TestStreamRMI;
using proxy_test::TestStreamServer;
using service::block_device::ObjectCache;
using service::block_device::ObjectProxyLCI;

namespace {

class StreamCache : public ::testing::Test {
protected:
    StreamCache()
        : mServer("cache", false, false)
        , mOtherServer("cache other", false, false)
    {
    }

    template <class T> SmartPtr<T> make(std::string const& hash, sl::RPC_Server* server, std::string const& path)
    {
        SmartPtr<T> object = placed(server, new T(hash, nullptr), path);
        ObjectCache::registerObj(object.get());
        return object;
    }
    SmartPtr<TestStreamClient> client(std::string const& hash, std::string const& path)
    {
        return make<TestStreamClient>(hash, mServer.get(), path);
    }
    ObjectCache& cache() { return ObjectCache::getSingleton(mServer.get(), TestStreamClient::getStaticTypeInfo()); }

    sl::RPC_Server::Holder mServer;
    sl::RPC_Server::Holder mOtherServer;
};

} // namespace

TEST_F(StreamCache, ObjectsPairByServerTypeAndHash)
{
    struct Case {
        char const* name;
        bool secondIsServerType;
        bool secondOnOtherServer;
        char const* firstHash;
        char const* secondHash;
        bool firstIsMaster;
        bool secondIsMaster;
        bool secondIsSlave;
    };
    for (Case const& c : {
             Case { "same server, type and hash", false, false, "f", "f", true, false, true },
             Case { "a server and a client of one file", true, false, "f", "f", true, true, false },
             Case { "other hash", false, false, "f", "g", true, true, false },
             Case { "other server", false, true, "f", "f", true, true, false },
             Case { "empty hash", false, false, "", "", false, false, false },
         }) {
        SCOPED_TRACE(c.name);
        SmartPtr<TestStreamClient> first = client(c.firstHash, "first");
        sl::RPC_Server* server = c.secondOnOtherServer ? mOtherServer.get() : mServer.get();
        SmartPtr<TestStreamRMI> second = c.secondIsServerType
            ? SmartPtr<TestStreamRMI>(make<TestStreamServer>(c.secondHash, server, "second"))
            : SmartPtr<TestStreamRMI>(make<TestStreamClient>(c.secondHash, server, "second"));
        EXPECT_EQ(first->isMaster(), c.firstIsMaster);
        EXPECT_FALSE(first->isSlave());
        EXPECT_EQ(second->isMaster(), c.secondIsMaster);
        EXPECT_EQ(second->isSlave(), c.secondIsSlave);
        EXPECT_EQ(second->getMaster(), c.secondIsSlave ? static_cast<ObjectProxyLCI*>(first.get()) : nullptr);
        EXPECT_EQ(first->hasSlaves(), c.secondIsSlave ? 1u : 0u);
        EXPECT_EQ(second->mSyncs.load(), c.secondIsSlave ? 1 : 0);
        EXPECT_TRUE(server->removeObject(second.get()));
        EXPECT_TRUE(mServer->removeObject(first.get()));
        EXPECT_FALSE(second->isSlave());
        EXPECT_FALSE(first->isMaster());
    }
    EXPECT_TRUE(ObjectCache::isEmpty(client("", "probe").get()));
}

TEST_F(StreamCache, NoServerOrAServerShuttingDownRegistersNothing)
{
    SmartPtr<TestStreamClient> unplaced(new TestStreamClient("f", nullptr));
    ObjectCache::registerObj(unplaced.get());
    EXPECT_FALSE(unplaced->isMaster());

    sl::RPC_Server::Holder ending("cache ending", false, false);
    SmartPtr<sl::RPC_Server> server(ending.get());
    ending->ShutDown();
    SmartPtr<TestStreamClient> late(new TestStreamClient("f", nullptr));
    // As an object that still points to its server when the shutdown has begun.
    late->onRPC_ServerAdded(server);
    ObjectCache::registerObj(late.get());
    EXPECT_FALSE(late->isMaster());
    EXPECT_FALSE(late->isSlave());
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(ObjectCache::getCachedObj(hold, server.get(), TestStreamClient::getStaticTypeInfo(), "f"), nullptr);
    late->onRPC_ServerRemoving();
}

// The master's last reference went and its deletion waits on its busy thread: the next object of
// the hash becomes the master, and the old one, when it ends, leaves only its own bytes.
TEST_F(StreamCache, ADyingMasterIsReplacedAndLeavesOnItsOwn)
{
    hx::test::Worker work("cache dying master");
    SmartPtr<TestStreamClient> old = placed(mServer.get(), new TestStreamClient("f", &work), "old");
    old->holdBytes(100, 1);
    ObjectCache::registerObj(old.get());
    ASSERT_TRUE(old->isMaster());
    EXPECT_EQ(cache().getCacheLevel(), 100u);

    hx::test::Latch busy;
    work.post(hx::test::task([&] { busy.wait(); }));
    TestStreamClient* dying = old.get();
    old = nullptr;
    ASSERT_TRUE(dying->isShutDown());

    SmartPtr<TestStreamClient> next = placed(mServer.get(), new TestStreamClient("f", nullptr), "next");
    next->holdBytes(30, 2);
    ObjectCache::registerObj(next.get());
    EXPECT_TRUE(next->isMaster());
    EXPECT_FALSE(next->isSlave());
    EXPECT_EQ(cache().getCacheLevel(), 130u);
    hx::smart_ptr::HoldAlive hold;
    EXPECT_EQ(ObjectCache::getCachedObj(hold, mServer.get(), TestStreamClient::getStaticTypeInfo(), "f"),
        static_cast<ObjectProxyLCI*>(next.get()));

    busy.open();
    hx::test::runOn(work, [] {});
    EXPECT_EQ(cache().getCacheLevel(), 30u);
    EXPECT_EQ(ObjectCache::getCachedObj(hold, mServer.get(), TestStreamClient::getStaticTypeInfo(), "f"),
        static_cast<ObjectProxyLCI*>(next.get()));
    hold.clear();
    EXPECT_TRUE(mServer->removeObject(next.get()));
    EXPECT_EQ(cache().getCacheLevel(), 0u);
}

// Each case: the masters (bytes held, last access), the limit, and what each is asked to free.
TEST_F(StreamCache, TrimmingAsksTheOldestMastersForTheWholeExcess)
{
    struct Master {
        uint32_t bytes;
        uint64_t lastAccessMs;
        std::vector<unsigned int> asked;
    };
    struct Case {
        char const* name;
        std::map<std::string, Master> masters;
        unsigned int limit;
        unsigned int left;
    };
    for (Case const& c : {
             Case { "at the limit", { { "a", { 100, 30, {} } }, { "b", { 200, 10, {} } } }, 300, 300 },
             Case { "the oldest frees the excess",
                 { { "a", { 100, 30, {} } }, { "b", { 200, 10, { 50 } } }, { "c", { 300, 20, {} } } }, 550, 550 },
             Case { "on to the next oldest while bytes are over",
                 { { "a", { 100, 30, {} } }, { "b", { 200, 10, { 500 } } }, { "c", { 300, 20, { 300 } } } }, 100, 100 },
             Case { "equal times in hash order", { { "x", { 10, 5, { 20 } } }, { "y", { 10, 5, { 10 } } } }, 0, 0 },
         }) {
        SCOPED_TRACE(c.name);
        std::map<std::string, SmartPtr<TestStreamClient>> objects;
        for (auto const& [hash, master] : c.masters) {
            SmartPtr<TestStreamClient> object = placed(mServer.get(), new TestStreamClient(hash, nullptr), hash);
            object->holdBytes(master.bytes, master.lastAccessMs);
            ObjectCache::registerObj(object.get());
            objects[hash] = object;
        }
        cache().reshapeCache(c.limit);
        for (auto const& [hash, master] : c.masters)
            EXPECT_EQ(objects[hash]->freeAsked(), master.asked) << hash;
        EXPECT_EQ(cache().getCacheLevel(), c.left);
        for (auto const& [hash, object] : objects)
            EXPECT_TRUE(mServer->removeObject(object.get()));
        EXPECT_EQ(cache().getCacheLevel(), 0u);
    }
}

TEST_F(StreamCache, ThePeriodicCheckKeepsEachCacheAtTenMillionBytes)
{
    for (uint32_t held : { ObjectCache::cCacheLimitBytes, ObjectCache::cCacheLimitBytes + 1 }) {
        SCOPED_TRACE(held);
        SmartPtr<TestStreamClient> older = placed(mServer.get(), new TestStreamClient("older", nullptr), "older");
        SmartPtr<TestStreamClient> newer = placed(mServer.get(), new TestStreamClient("newer", nullptr), "newer");
        older->holdBytes(held - 10, 1);
        newer->holdBytes(10, 2);
        ObjectCache::registerObj(older.get());
        ObjectCache::registerObj(newer.get());
        ObjectCache::onPeriodicCheckCache(nullptr, 0);
        EXPECT_EQ(older->freeAsked(),
            held > ObjectCache::cCacheLimitBytes ? std::vector<unsigned int> { 1 } : std::vector<unsigned int> {});
        EXPECT_TRUE(newer->freeAsked().empty());
        EXPECT_EQ(cache().getCacheLevel(), ObjectCache::cCacheLimitBytes);
        EXPECT_TRUE(mServer->removeObject(older.get()));
        EXPECT_TRUE(mServer->removeObject(newer.get()));
    }
}

// The release drops the caches, but not one a master still counts in.
TEST_F(StreamCache, TheReleaseKeepsACacheWhileAMasterCountsInIt)
{
    SmartPtr<TestStreamClient> master = client("f", "master");
    master->holdBytes(40, 1);
    SmartPtr<ObjectCache> kept(&cache());
    ObjectCache::onShutdown(LAYER_RELEASE_FINISHED);
    ObjectCache::onShutdown(LAYER_RELEASE_BEGINS);
    EXPECT_EQ(&cache(), kept.get());
    EXPECT_EQ(kept->getCacheLevel(), 40u);
    EXPECT_TRUE(mServer->removeObject(master.get()));
    EXPECT_EQ(kept->getCacheLevel(), 0u);
    ObjectCache::onShutdown(LAYER_RELEASE_BEGINS);
    EXPECT_NE(&cache(), kept.get());
}
