// The local clipboard interface's destructor waits for the operations still counted as pending,
// while the destroying thread object keeps running its queued tasks; and create() hands every
// thread the one instance.
#include "../LocalClipboardCallbacks.h"

#include "clipboard/ClipboardLCI.h"

#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace clipboard_lci_threads_test {

using service::ClipboardContentList;
using service::ClipboardFormatList;
using service::ClipboardLCI;
using service::ClipboardRawData;

TEST(ClipboardLCIThreads, DestructorWaitsForTheLastTickAndRunsQueuedTasks)
{
    struct Case {
        int ticks;
        // Whether a task queued behind the destruction ran inside the destructor's wait.
        bool ranWhileWaiting;
    };
    Case const cases[] = { { 0, false }, { 1, true } };
    hx::test::Worker owner("clipboard owner");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.ticks);
        SmartPtr<clipboard_server_test::ProbedClipboard> clipboard(new clipboard_server_test::ProbedClipboard);
        SmartPtr<hx::threading::CountableEvent> pending = clipboard->pending();
        for (int i = 0; i < c.ticks; ++i)
            pending->incrementTicks();

        bool destroyed = false;
        bool destroyedBeforeSecondTask = false;
        SmartPtr<hx::threading::CountableEvent> done(new hx::threading::CountableEvent(1));
        done->incrementTicks();
        owner.post(hx::test::task([&] {
            clipboard = nullptr;
            destroyed = true;
            done->DecrementTicks();
        }));
        // Runs inside the destructor only while it waits; without a wait the destruction has
        // ended before this task starts.
        owner.post(hx::test::task([&] {
            destroyedBeforeSecondTask = destroyed;
            if (pending->ticks() > 0)
                pending->DecrementTicks();
        }));
        hx::threading::WaitForObject(done, hx::threading::cInfinite);
        hx::test::runOn(owner, [] {});
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(destroyedBeforeSecondTask, !c.ranWhileWaiting);
        EXPECT_EQ(pending->ticks(), 0);
    }
}

// A create that meets an instance whose last reference has just gone makes a new one and never
// revives the dying one (a revived instance would be deleted twice).
TEST(ClipboardLCIThreads, CreateRacingTheLastReleaseGetsALiveInstance)
{
    std::atomic<int> dying { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&dying] {
            for (int i = 0; i < 2000; ++i) {
                SmartPtr<ClipboardLCI> instance = ClipboardLCI::create();
                if (!instance || instance->isShutDown())
                    ++dying;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(dying, 0);
}

TEST(ClipboardLCIThreads, EveryThreadGetsTheOneInstance)
{
    SmartPtr<ClipboardLCI> held = ClipboardLCI::create();
    std::vector<ClipboardLCI*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ClipboardLCI::create().get(); });
    for (std::thread& thread : threads)
        thread.join();
    for (ClipboardLCI* instance : seen)
        EXPECT_EQ(instance, held.get());
}

} // namespace clipboard_lci_threads_test
