// The connection-settings manager's jobs between threads: stopping queued and running jobs, and
// requests, stops and a shutdown from several threads at once (the ThreadSanitizer build runs
// these too). Detectors here are stand-ins; the real probes are tested with real servers.
#include "hx_test/TransportPeers.h"

#include "Serialization.h"
#include "transport/detection/ConnectionSettingsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using sl::ConnectionSettingsManager;
using sl::Route;
using Job = SmartPtr<ConnectionSettingsManager::DetectionJobInterface>;

// Blocks each detection until it is cancelled, counting detections.
class BlockingDetector : public sl::DetectionInterface {
public:
    static std::atomic<int> gDetections;
    Route detect(Route const& requested) override
    {
        ++gDetections;
        hx::test::eventually([this] { return mCancelled.load(); }, 30000);
        Route route(requested);
        route.mLastError = hx::hx_UserCanceldAction;
        return route;
    }
    void cancel() override { mCancelled = true; }
    void checkRoute(Route&) override { }
    static SmartPtr<sl::DetectionInterface> create() { return new BlockingDetector(); }

private:
    std::atomic<bool> mCancelled { false };
};
std::atomic<int> BlockingDetector::gDetections { 0 };

// Answers every detection at once with a working direct route.
class QuickDetector : public sl::DetectionInterface {
public:
    Route detect(Route const& requested) override
    {
        Route route(requested);
        route.mMode = sl::DIRECT_CONNECTION;
        route.mProxy.mBehaviour = sl::NO_PROXY;
        return route;
    }
    void cancel() override { }
    void checkRoute(Route&) override { }
    static SmartPtr<sl::DetectionInterface> create() { return new QuickDetector(); }
};

class ManagerThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        sl::InitializeSerialization();
        mManager = new ConnectionSettingsManager();
    }
    void TearDown() override
    {
        mManager->shutdown();
        mManager = nullptr;
        sl::ReleaseSerialization();
    }

    // Requests from the owner thread; the future gets the error the callback received there.
    std::future<hx::ErrorID> search(std::string const& url, Job* job = nullptr)
    {
        auto promise = std::make_shared<std::promise<hx::ErrorID>>();
        mOwner.run([&, promise] {
            Job made = mManager->identifyConnectionSettings(
                [promise](sl::Routes2Server const&, hx::ErrorID& error) { promise->set_value(error); }, url,
                sl::STRATEGY_EMPTY, nullptr, sl::MODI_FOR_URP);
            if (job)
                *job = made;
        });
        return promise->get_future();
    }

    hx::test::OwnerThread mOwner;
    SmartPtr<ConnectionSettingsManager> mManager;
};

hx::ErrorID waitFor(std::future<hx::ErrorID>& result)
{
    EXPECT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return result.get();
}

TEST_F(ManagerThreads, StoppingQueuedAndRunningJobsDelivers100540)
{
    sl::DetectionInterface::pushCreateDetectionMethod(&BlockingDetector::create);
    BlockingDetector::gDetections = 0;
    Job running;
    Job queued;
    auto first = search("urp://192.0.2.1:16501", &running);
    ASSERT_TRUE(hx::test::eventually([] { return BlockingDetector::gDetections.load() == 1; }, 10000));
    EXPECT_TRUE(mManager->isCurrentJob(running));
    auto second = search("urp://192.0.2.2:16501", &queued);

    mManager->stopIdentification(queued);
    mManager->stopIdentification(running);
    EXPECT_EQ(waitFor(first), hx::hx_UserCanceldAction);
    EXPECT_EQ(waitFor(second), hx::hx_UserCanceldAction);
    sl::DetectionInterface::popCreateDetectionMethod();
    EXPECT_EQ(BlockingDetector::gDetections.load(), 1) << "the queued job never reached a detector";
}

// Jobs requested on one thread while another stops them and reads the caches: every job is
// answered once, with a route or with 100540.
TEST_F(ManagerThreads, RequestsAndStopsFromSeveralThreads)
{
    sl::DetectionInterface::pushCreateDetectionMethod(&QuickDetector::create);
    constexpr int cJobs = 40;
    std::vector<Job> jobs(cJobs);
    std::vector<std::future<hx::ErrorID>> results;
    std::atomic<bool> requesting { true };
    std::thread stopper([&] {
        while (requesting) {
            mManager->stopIdentifications();
            std::map<sl::URL_SCHEME, Route> routes;
            mManager->getSchemeSpecificRoutes(routes);
            mManager->getLastUsedProxy();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < cJobs; ++i)
        results.push_back(search("urp://192.0.2." + std::to_string(i + 1) + ":16501", &jobs[i]));
    requesting = false;
    stopper.join();
    for (auto& result : results) {
        hx::ErrorID error = waitFor(result);
        EXPECT_TRUE(error == hx::NoError || error == hx::hx_UserCanceldAction) << error;
    }
    sl::DetectionInterface::popCreateDetectionMethod();
}

} // namespace
