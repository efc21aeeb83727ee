// The stream object cache's trim on the layer-timer thread, and trims racing registrations, byte
// changes and the ends of masters on other threads.
#include "../ProxyTestClasses.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include "block_device/ObjectCache.h"
#include "presentation/RPC_Server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using proxy_test::placed;
using proxy_test::TestStreamClient;
using service::block_device::ObjectCache;

namespace {

ObjectCache& trimCacheOf(sl::RPC_Server* server)
{
    return ObjectCache::getSingleton(server, TestStreamClient::getStaticTypeInfo());
}

} // namespace

TEST(ObjectCacheTrim, TheLayerTimerTrimsTheCacheToTheLimit)
{
    sl::RPC_Server::Holder server("trim timer", false, false);
    SmartPtr<TestStreamClient> master = placed(server.get(), new TestStreamClient("big", nullptr), "big");
    master->holdBytes(ObjectCache::cCacheLimitBytes + 100, 1);
    ObjectCache::registerObj(master.get());
    ASSERT_TRUE(master->isMaster());
    // The check runs every 2000 ms; the bound only ends a test that fails anyway.
    ASSERT_TRUE(hx::test::eventually([&] { return !master->freeAsked().empty(); }, 30000));
    EXPECT_EQ(master->freeAsked().front(), 100u);
    EXPECT_EQ(trimCacheOf(server.get()).getCacheLevel(), ObjectCache::cCacheLimitBytes);
    EXPECT_TRUE(server->removeObject(master.get()));
    EXPECT_EQ(trimCacheOf(server.get()).getCacheLevel(), 0u);
}

// Threads make masters and slaves, change their bytes and let them go (some on their own working
// thread), while another trims; at the end every byte has left the counter.
TEST(ObjectCacheTrim, TrimsRaceRegistrationsAndEnds)
{
    sl::RPC_Server::Holder server("trim race", false, false);
    hx::test::Worker owner("trim race owner");
    std::atomic<bool> done { false };
    std::thread trimmer([&] {
        while (!done.load()) {
            trimCacheOf(server.get()).reshapeCache(1000);
            ObjectCache::onPeriodicCheckCache(nullptr, 0);
        }
    });
    std::vector<std::thread> makers;
    for (int t = 0; t < 3; ++t) {
        makers.emplace_back([&, t] {
            for (int round = 0; round < 150; ++round) {
                std::string const hash = std::string(1, 'h').append(std::to_string(round % 4));
                std::string const path
                    = std::string(1, 'o').append(std::to_string(t)).append(1, '-').append(std::to_string(round));
                SmartPtr<TestStreamClient> object
                    = placed(server.get(), new TestStreamClient(hash, round % 2 ? &owner : nullptr), path);
                object->holdBytes(700, uint64_t(round));
                ObjectCache::registerObj(object.get());
                object->holdBytes(50, uint64_t(round) + 1);
                if (round % 3 == 0)
                    server->removeObject(object.get());
            }
        });
    }
    for (std::thread& maker : makers)
        maker.join();
    done = true;
    trimmer.join();
    hx::test::runOn(owner, [] {});
    EXPECT_EQ(trimCacheOf(server.get()).getCacheLevel(), 0u);
}
