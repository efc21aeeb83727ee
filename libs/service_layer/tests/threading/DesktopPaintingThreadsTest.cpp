// The desktop painting layer on real threads: the layer timer posts the flush to the main thread,
// which reports repainted tiles there while another thread keeps changing the tree, and a manager
// destroyed on the main thread with a flush queued there neither waits for it nor lets it run.
#include "../WindowPaintingTestClasses.h"

#include "hx_test/LayerTimerRelease.h"

#include "threading/MessageLoop.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace desktop_painting_threads_test {
namespace {

using window_painting_test::addChild;
using window_painting_test::addDesktop;
using window_painting_test::NodePtr;
using window_painting_test::PaintManager;
using window_painting_test::window;

// The main thread is the message loop's for one test; every post to it is counted.
class DesktopPaintingThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLoop = new hx::MessageLoop;
        mLoop->installPostEvent([this] {
            std::lock_guard guard(mPostMutex);
            ++mPosts;
            mPosted.notify_all();
        });
        mLoop->AssignCurrentForeignThread();
    }
    void TearDown() override
    {
        mLoop->EndForAssignedThread();
        delete mLoop;
    }

    hx::MessageLoop* mLoop = nullptr;
    std::mutex mPostMutex;
    std::condition_variable mPosted;
    int mPosts = 0;
};

// Reports of repainted regions with the thread and layer-timer tick they came on.
struct Reports : hx::delegate::CallBack {
    explicit Reports(PaintManager& manager) { manager.GetInvalidRegionEvent().connect(this, &Reports::onInvalid); }
    ~Reports() override { disconnect_all(); }
    void onInvalid(SmartPtr<hx::Region> const& region)
    {
        std::lock_guard guard(mutex);
        regions.push_back(*region);
        offMainThread += pthread_equal(pthread_self(), mainThread) ? 0 : 1;
        lastTick = hx::time::LayerTimer::get().tickCount();
    }
    size_t count()
    {
        std::lock_guard guard(mutex);
        return regions.size();
    }

    pthread_t const mainThread = pthread_self();
    std::mutex mutex;
    std::vector<hx::Region> regions;
    int offMainThread = 0;
    uint32_t lastTick = 0;
};

TEST_F(DesktopPaintingThreads, ChangesAreReportedOnTheMainThreadWithinTwoPaintingPeriods)
{
    SmartPtr<PaintManager> manager(new PaintManager());
    Reports reports(*manager);
    NodePtr root = window(0, 0, 64, 48, 0x00000080);
    NodePtr dot = window(33, 17, 2, 2, 0x00FF0000);
    addChild(*root, dot);
    addDesktop(*manager, "Main", root, 0);
    manager->OnSelectDesktopEvent("Main");
    // The first flush paints the whole desktop.
    size_t const configured = reports.count();
    ASSERT_TRUE(hx::threading::runTasksUntil([&] { return reports.count() > configured; }, 10000));

    size_t const before = reports.count();
    uint32_t const changedAt = hx::time::LayerTimer::get().tickCount();
    unsigned int colour = 0x0000FF00;
    dot->OnSetFillColorEvent(colour);
    ASSERT_TRUE(hx::threading::runTasksUntil([&] { return reports.count() > before; }, 10000));
    std::lock_guard guard(reports.mutex);
    EXPECT_TRUE(reports.regions.back().equals(hx::Region(hx::Rect { 32, 16, 48, 32 }))) << reports.regions.back();
    EXPECT_EQ(reports.offMainThread, 0);
    uint32_t const periodTicks = PaintManager::cPaintPeriodUs / hx::time::LayerTimer::get().tickLengthQs();
    EXPECT_LE(reports.lastTick - changedAt, 2 * periodTicks);
    EXPECT_EQ(manager->GetBitmap()->getPixel(33u, 17u), 0x0000FF00u);
}

TEST_F(DesktopPaintingThreads, TreeChangedOnAnotherThreadWhileTheMainThreadPaints)
{
    SmartPtr<PaintManager> manager(new PaintManager());
    Reports reports(*manager);
    NodePtr root = window(0, 0, 128, 96, 0x00000080);
    std::vector<NodePtr> windows;
    for (int i = 0; i < 4; ++i) {
        windows.push_back(window(10 * i, 8 * i, 40, 30, 0x00100000u * unsigned(i + 1)));
        addChild(*root, windows.back());
    }
    addDesktop(*manager, "Main", root, 0);
    manager->OnSelectDesktopEvent("Main");
    std::atomic<bool> stop { false };
    std::thread peer([&] {
        for (int step = 0; !stop.load(); ++step) {
            NodePtr const& w = windows[size_t(step) % windows.size()];
            hx::Point to { (step * 7) % 90, (step * 5) % 60 };
            w->OnMoveEvent(to);
            unsigned int colour = unsigned(step);
            w->OnSetFillColorEvent(colour);
            unsigned int id = w->m_properties.mWindowId;
            int z = step % 3;
            root->OnSetZOrderEvent(id, z);
        }
    });
    bool const painted = hx::threading::runTasksUntil([&] { return reports.count() >= 5; }, 20000);
    stop.store(true);
    peer.join();
    EXPECT_TRUE(painted);
    std::lock_guard guard(reports.mutex);
    EXPECT_EQ(reports.offMainThread, 0);
}

TEST_F(DesktopPaintingThreads, DestroyedOnTheMainThreadWithAFlushQueuedThere)
{
    SmartPtr<PaintManager> manager(new PaintManager());
    auto* reports = new Reports(*manager);
    addDesktop(*manager, "Main", window(0, 0, 32, 32, 0x00000080), 0);
    manager->OnSelectDesktopEvent("Main");
    // The main thread runs no task until the timer has queued a flush.
    {
        std::unique_lock lock(mPostMutex);
        ASSERT_TRUE(mPosted.wait_for(lock, std::chrono::seconds(10), [this] { return mPosts != 0; }));
    }
    delete reports;
    manager.reset();
    // The queued flush now runs without its object.
    std::atomic<bool> ran { false };
    mLoop->post(
        hx::threading::ThreadObj::Task(hx::delegate::bind_w_args(std::function<void()>([&ran] { ran.store(true); }))));
    EXPECT_TRUE(hx::threading::runTasksUntil([&] { return ran.load(); }, 10000));
}

} // namespace
} // namespace desktop_painting_threads_test
