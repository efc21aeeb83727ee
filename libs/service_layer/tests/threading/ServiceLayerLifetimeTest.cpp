/*
 * Starts and releases the service layer and checks which release shuts it down, what listeners
 * hear meanwhile, what gets timed, and how long a release waits for listeners on other threads.
 * The layer and its lifetime event are shared by the whole process, so a test has to balance its
 * initialise and release calls and disconnect its listeners before the next one runs. Plain
 * function listeners record into globals under one mutex, and the test bodies read these
 * afterwards. The last test needs no running layer: it checks that two system information services
 * report failure later, on their own thread.
 */
#include "LogTiming.h"
#include "ServiceLayer.h"
#include "applicationsharing/TopLevelWindowInfoList.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "system_info/SystemInfoServices.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

// Guards both gHeard and gWindowListAtPhase. It is not recursive, so a test must not hold it while
// a release calls the listeners.
std::mutex gHeardLock;
std::vector<LAYER_LIFETIME> gHeard;
// Starts as true, so a false read later must have been stored by listen(). Each phase overwrites
// it.
std::atomic<bool> gInitializedWhenHeard { true };

void listen(LAYER_LIFETIME phase)
{
    std::lock_guard lock(gHeardLock);
    gHeard.push_back(phase);
    gInitializedWhenHeard = service::IsServiceLayerInitialized();
}

std::vector<LAYER_LIFETIME> heard()
{
    std::lock_guard lock(gHeardLock);
    return gHeard;
}

// Whether the top-level-window list existed at each phase a listener heard.
std::vector<bool> gWindowListAtPhase;

void noteWindowList(LAYER_LIFETIME)
{
    std::lock_guard lock(gHeardLock);
    // Looks with instance() rather than GetDynamicSingleton(), which would create the list and
    // spoil the observation.
    gWindowListAtPhase.push_back(hx::ISingleton<service::OnlyOneWindowTLWIL>::instance() != nullptr);
}

struct ServiceLayerLifetime : testing::Test {
    void SetUp() override
    {
        // An initialisation left over from an earlier test would keep the release under test from
        // being the last one. A fatal failure here makes gtest skip the test body.
        ASSERT_FALSE(service::IsServiceLayerInitialized());
        std::lock_guard lock(gHeardLock);
        gHeard.clear();
    }
};

TEST_F(ServiceLayerLifetime, OnlyTheLastReleaseShutsDown)
{
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::hx_LibIsNotInitialized);
    EXPECT_FALSE(service::IsServiceLayerInitialized());

    service::getServiceLifetimeEvent()->connect(&listen);
    EXPECT_EQ(service::InitializeServiceLayer(), hx::NoError);
    EXPECT_EQ(service::InitializeServiceLayer(), hx::NoError);
    // Two initialisations need two releases. The first gives the same code as a release with
    // nothing initialised, so only IsServiceLayerInitialized() tells the two cases apart.
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::hx_LibIsNotInitialized);
    EXPECT_TRUE(service::IsServiceLayerInitialized());
    EXPECT_TRUE(heard().empty());

    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_FALSE(service::IsServiceLayerInitialized());
    EXPECT_EQ(heard(), (std::vector<LAYER_LIFETIME> { LAYER_RELEASE_BEGINS, LAYER_RELEASE_FINISHED }));
    // A listener already sees the layer as gone, so it creates no new singleton.
    EXPECT_FALSE(gInitializedWhenHeard.load());
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::hx_LibIsNotInitialized);
    service::getServiceLifetimeEvent()->disconnect(&listen);
}

TEST_F(ServiceLayerLifetime, StartAndReleaseAreTimed)
{
    // Drops the timings of earlier tests; the exact entry counts below depend on it.
    hx::ResetTiming(hx::START_UP, "");
    hx::ResetTiming(hx::SHUT_DOWN, "");
    service::InitializeServiceLayer();
    service::ReleaseServiceLayer();
    auto const start = hx::DumpTimingAsKeyValue(hx::START_UP, "");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_NE(start[0].first.find("service::InitializeServiceLayer (Line "), std::string::npos) << start[0].first;
    auto const stop = hx::DumpTimingAsKeyValue(hx::SHUT_DOWN, "");
    ASSERT_EQ(stop.size(), 2u);
    EXPECT_NE(stop[0].first.find(" - ReleaseServiceLayer (tid: $"), std::string::npos) << stop[0].first;
    // The deletion step is timed even though this test never asked for a window list.
    EXPECT_NE(stop[1].first.find(" - TopLevelWindowInfoList::Delete (tid: $"), std::string::npos) << stop[1].first;
}

// The first initialisation builds the tile codec's colour table; the last release destroys the
// top-level-window list after the first phase and before the second, and does without one.
TEST_F(ServiceLayerLifetime, StartBuildsTheColourTableAndReleaseDeletesTheWindowListBetweenThePhases)
{
    // Zeroed so that the values found below must come from this initialisation.
    service::bmp_processing::gShiftedColorTable.fill(0);
    EXPECT_EQ(service::InitializeServiceLayer(), hx::NoError);
    // Each set bit of the index becomes a hex digit 1: 0x03 has bits 0 and 1 set, giving 0x11, and
    // 0xFF gives eight such digits.
    EXPECT_EQ(service::bmp_processing::gShiftedColorTable[0x03], 0x11u);
    EXPECT_EQ(service::bmp_processing::gShiftedColorTable[0xFF], 0x11111111u);
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);

    service::getServiceLifetimeEvent()->connect(&noteWindowList);
    for (bool const withList : { true, false }) {
        {
            // The inner block frees the mutex before the release, during which noteWindowList()
            // takes it; holding it longer would deadlock.
            std::lock_guard lock(gHeardLock);
            gWindowListAtPhase.clear();
        }
        service::InitializeServiceLayer();
        if (withList) {
            ASSERT_NE(service::TopLevelWindowInfoList::GetDynamicSingleton(), nullptr);
        }
        EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError) << withList;
        std::lock_guard lock(gHeardLock);
        // With a list the phases record true, then false; without one both record false.
        EXPECT_EQ(gWindowListAtPhase, (std::vector<bool> { withList, false })) << withList;
        EXPECT_EQ(hx::ISingleton<service::OnlyOneWindowTLWIL>::instance(), nullptr);
    }
    service::getServiceLifetimeEvent()->disconnect(&noteWindowList);
}

TEST_F(ServiceLayerLifetime, ReleaseWaitsForListenersOnOtherThreads)
{
    hx::test::Worker worker("lifetime listener");
    std::atomic<int> calls { 0 };
    struct Slow : hx::delegate::CallBack {
        std::atomic<int>* calls;
        void onPhase(LAYER_LIFETIME)
        {
            // The delay makes an early return visible: a release that did not wait would find
            // fewer than two calls counted.
            std::this_thread::sleep_for(milliseconds(100));
            calls->fetch_add(1);
        }
    } slow;
    slow.calls = &calls;
    service::getServiceLifetimeEvent()->connect(&slow, &Slow::onPhase, worker.getInfo());
    service::InitializeServiceLayer();
    EXPECT_EQ(service::ReleaseServiceLayer(), hx::NoError);
    EXPECT_EQ(calls.load(), 2);
    slow.disconnect_all();
}

TEST_F(ServiceLayerLifetime, BlockedListenerDelaysEachPhaseOnlyUpToTheLimit)
{
    // Declared before the worker and so destroyed after it, because the worker's task refers to
    // it.
    hx::test::Latch release;
    hx::test::Worker worker("blocked listener");
    // Occupies the worker until the latch opens, so onPhase() cannot run there during the release.
    worker.post(hx::test::task([&release] { release.wait(); }));
    struct Listener : hx::delegate::CallBack {
        void onPhase(LAYER_LIFETIME) { }
    } listener;
    service::getServiceLifetimeEvent()->connect(&listener, &Listener::onPhase, worker.getInfo());
    service::InitializeServiceLayer();
    auto const began = steady_clock::now();
    EXPECT_EQ(service::ReleaseServiceLayer(150), hx::NoError);
    auto const took = duration_cast<milliseconds>(steady_clock::now() - began).count();
    // Two phases, each waiting its full 150 ms, make at least 300 ms. The release still reports
    // NoError.
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 3000);
    listener.disconnect_all();
    release.open();
}

TEST(SystemInformation, AnswersNotImplementedLaterOnTheServiceThread)
{
    hx::test::Worker owner("service owner");
    SmartPtr<service::SystemInfoServerServiceImpl> server;
    SmartPtr<service::SystemInfoClientServiceImpl> client;
    // Both services are created on the owner thread, the one their callbacks are expected on.
    hx::test::runOn(owner, [&] {
        server = new service::SystemInfoServerServiceImpl();
        client = new service::SystemInfoClientServiceImpl();
    });

    struct Seen {
        std::atomic<int> failures { 0 };
        std::atomic<bool> successes { false };
        std::atomic<hx::ErrorID> last { hx::NoError };
        std::atomic<bool> onOwner { true };
        std::atomic<bool> inline_ { false };
    } seen;
    pthread_t const ownerThread = server->boundThread();
    auto onFailure = [&](hx::ErrorID error) {
        seen.last = error;
        // Once false it stays false, so a single callback on a wrong thread is enough to fail the
        // test.
        seen.onOwner = seen.onOwner && pthread_equal(pthread_self(), ownerThread);
        seen.failures.fetch_add(1);
    };
    hx::test::runOn(owner, [&] {
        EXPECT_EQ(
            server->gatherSystemInformation([&](hx::mem::MemoryAtomList const&) { seen.successes = true; }, onFailure),
            hx::NoError);
        client->showSystemInfo("remote text", onFailure);
        // Still inside the task that made the calls, so a failure counted by now would have been
        // reported from within a call.
        seen.inline_ = seen.failures.load() != 0;
    });
    // An empty task queued behind the pending answers: when it has run, both failures have been
    // delivered.
    hx::test::runOn(owner, [] {});
    EXPECT_FALSE(seen.inline_.load());
    EXPECT_EQ(seen.failures.load(), 2);
    EXPECT_EQ(seen.last.load(), hx::vorna_NotImplemented);
    EXPECT_TRUE(seen.onOwner.load());
    EXPECT_FALSE(seen.successes.load());
    // Drops the references on the owner thread too, while that worker still exists.
    hx::test::runOn(owner, [&] {
        server = nullptr;
        client = nullptr;
    });
}

} // namespace
