// The worker thread singleton's lifetime: made on first use while the library is initialised, one
// thread for every caller, finished at the release after what was queued, new after the next
// initialisation; and a release whose worker still has tasks that use the lifetime signal.
#include "WorkerThread.h"
#include "Serialization.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace worker_thread_test {

char const WorkerThreadTest_Type[] = "WorkerThreadTest_Thread";
using TestWorker = sl::WorkerThread<WorkerThreadTest_Type>;
using WorkerRef = SmartPtr<hx::threading::ThreadObj>;

TEST(WorkerThread, NoThreadWhileTheLibraryIsNotInitialised)
{
    ASSERT_FALSE(sl::IsSerializationInitialized());
    EXPECT_FALSE(TestWorker::getSingleton());
}

TEST(WorkerThread, OneThreadForAllCallersUntilTheRelease)
{
    sl::InitializeSerialization();
    constexpr int cCallers = 8;
    std::vector<WorkerRef> seen(cCallers);
    std::vector<std::thread> callers;
    for (int i = 0; i < cCallers; ++i)
        callers.emplace_back([&seen, i] { seen[i] = TestWorker::getSingleton(); });
    for (std::thread& caller : callers)
        caller.join();
    WorkerRef const worker = TestWorker::getSingleton();
    ASSERT_TRUE(worker);
    for (WorkerRef const& thread : seen)
        EXPECT_EQ(thread.get(), worker.get());
    EXPECT_EQ(worker->getName(), "WorkerThreadTest_Thread");
    EXPECT_EQ(worker->getState(), hx::threading::Thread::Running);

    // Queued behind a blocked task, so it still waits when the release finishes the thread.
    hx::test::Latch blocked;
    std::atomic<bool> queuedRan { false };
    worker->post(hx::test::task([&blocked] { blocked.wait(); }));
    worker->post(hx::test::task([&queuedRan] { queuedRan = true; }));
    std::thread releaser([] { sl::ReleaseSerialization(); });
    bool const finishing = hx::test::eventually([&worker] { return worker->receivedFinish(); });
    EXPECT_FALSE(TestWorker::getSingleton());
    blocked.open();
    releaser.join();
    ASSERT_TRUE(finishing);
    EXPECT_TRUE(queuedRan.load());
    EXPECT_EQ(worker->getState(), hx::threading::Thread::Ended);
    EXPECT_FALSE(TestWorker::getSingleton());

    sl::InitializeSerialization();
    WorkerRef const next = TestWorker::getSingleton();
    ASSERT_TRUE(next);
    EXPECT_NE(next.get(), worker.get());
    EXPECT_EQ(next->getState(), hx::threading::Thread::Running);
    sl::ReleaseSerialization();
    EXPECT_EQ(next->getState(), hx::threading::Thread::Ended);
}

std::atomic<bool> gLastTaskRan { false };
std::atomic<bool> gLastTaskGotAThread { true };
WorkerRef gReleasedWorker;

void quietListener(LAYER_LIFETIME)
{
}

// The release's first announcement hands the worker one more task, which connects to the same
// signal and asks for the worker again. The worker was taken before the release: whether the
// announcement dropped it already depends on the order of the listeners.
void postLastTask(LAYER_LIFETIME phase)
{
    if (phase != LAYER_RELEASE_BEGINS)
        return;
    ASSERT_TRUE(gReleasedWorker);
    auto const last = hx::test::task([] {
        sl::getSerializationLifetimeEvent()->connect(&quietListener);
        sl::getSerializationLifetimeEvent()->disconnect(&quietListener);
        gLastTaskGotAThread = bool(TestWorker::getSingleton());
        gLastTaskRan = true;
    });
    EXPECT_TRUE(gReleasedWorker->post(last).second) << "the worker ended before the announcement was over";
}

TEST(WorkerThread, ALastTaskMayUseTheLifetimeSignal)
{
    gLastTaskRan = false;
    gLastTaskGotAThread = true;
    sl::getSerializationLifetimeEvent()->connect(&postLastTask);
    sl::InitializeSerialization();
    WorkerRef const worker = TestWorker::getSingleton();
    ASSERT_TRUE(worker);
    gReleasedWorker = worker;
    hx::test::returnsWithin(30000, "the release", [] { sl::ReleaseSerialization(); });
    gReleasedWorker = nullptr;
    sl::getSerializationLifetimeEvent()->disconnect(&postLastTask);
    EXPECT_TRUE(gLastTaskRan.load());
    EXPECT_FALSE(gLastTaskGotAThread.load()) << "the worker was handed out during the release";
    EXPECT_EQ(worker->getState(), hx::threading::Thread::Ended);
}

char const WorkerThreadRace_Type[] = "WorkerThreadRace_Thread";
using RaceWorker = sl::WorkerThread<WorkerThreadRace_Type>;

void askDuringRelease(LAYER_LIFETIME)
{
    RaceWorker::getSingleton();
}

// Callers ask for a worker, the first time too, while the library is released, and a listener
// of the release asks as well: nobody waits for good, and no thread handed out outlives the
// release.
TEST(WorkerThread, CallersRacingTheReleaseGetNoThreadThatOutlivesIt)
{
    sl::getSerializationLifetimeEvent()->connect(&askDuringRelease);
    for (int round = 0; round < 20; ++round) {
        sl::InitializeSerialization();
        hx::test::Latch go;
        std::atomic<bool> stop { false };
        std::mutex mutex;
        std::vector<WorkerRef> handed;
        std::vector<std::thread> callers;
        for (int i = 0; i < 4; ++i)
            callers.emplace_back([&] {
                go.wait();
                while (!stop.load()) {
                    WorkerRef const worker = RaceWorker::getSingleton();
                    std::lock_guard lock(mutex);
                    if (worker && (handed.empty() || handed.back().get() != worker.get()))
                        handed.push_back(worker);
                }
            });
        go.open();
        hx::test::returnsWithin(30000, "the release", [] { sl::ReleaseSerialization(); });
        stop = true;
        for (std::thread& caller : callers)
            caller.join();
        for (WorkerRef const& worker : handed)
            EXPECT_EQ(worker->getState(), hx::threading::Thread::Ended) << "round " << round;
        EXPECT_FALSE(RaceWorker::getSingleton());
    }
    sl::getSerializationLifetimeEvent()->disconnect(&askDuringRelease);
}

} // namespace worker_thread_test
