#include "hx_test/Workers.h"

#include "threading/MessageLoop.h"
#include "threading/Post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

using namespace hx;
using namespace hx::threading;
using hx::test::runOn;
using hx::test::task;
using hx::test::Worker;

namespace {

// A message loop bound to the main thread for one test.
class MessageLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLoop = new MessageLoop;
        mLoop->AssignCurrentForeignThread();
    }
    void TearDown() override
    {
        mLoop->EndForAssignedThread();
        delete mLoop;
    }
    MessageLoop* mLoop = nullptr;
};

} // namespace

TEST_F(MessageLoopTest, TasksFromManyThreadsRunOnTheMainThreadInOrderPerPosterBetweenQtEvents)
{
    constexpr int cPosters = 8;
    constexpr int cPerPoster = 1250;
    EXPECT_EQ(ISingleton<MessageLoop>::instance(), mLoop);
    pthread_t mainThread = pthread_self();

    // Filled on the main thread only: by the tasks and by the Qt calls that the posters mix in.
    struct Entry {
        int poster;
        int index; // -1 for a Qt call
    };
    std::vector<Entry> timeline;
    std::atomic<int> offMainThread { 0 };

    std::vector<std::thread> posters;
    for (int p = 0; p < cPosters; ++p) {
        posters.emplace_back([&, p] {
            mLoop->WaitUntilStart();
            for (int i = 0; i < cPerPoster; ++i) {
                ASSERT_TRUE(mLoop
                                ->post(task([&, p, i] {
                                    if (!pthread_equal(pthread_self(), mainThread)) {
                                        offMainThread.fetch_add(1);
                                    }
                                    timeline.push_back({ p, i });
                                }))
                                .second);
                if (i % 100 == 50) {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [&, p] {
                            timeline.push_back({ p, -1 });
                        },
                        Qt::QueuedConnection);
                }
            }
        });
    }
    std::thread stopper([&] {
        for (auto& poster : posters) {
            poster.join();
        }
        mLoop->Stop(hx_Quit);
    });

    EXPECT_EQ(mLoop->Start(), hx_Quit);
    stopper.join();
    EXPECT_FALSE(mLoop->isRunning());

    EXPECT_EQ(offMainThread.load(), 0);
    std::map<int, int> next;
    int tasks = 0;
    size_t firstTask = timeline.size(), lastTask = 0, qtCallsBetween = 0;
    for (size_t at = 0; at < timeline.size(); ++at) {
        Entry const& entry = timeline[at];
        if (entry.index < 0) {
            continue;
        }
        ++tasks;
        EXPECT_EQ(entry.index, next[entry.poster]) << "poster " << entry.poster;
        next[entry.poster] = entry.index + 1;
        firstTask = std::min(firstTask, at);
        lastTask = at;
    }
    for (size_t at = firstTask; at < lastTask; ++at) {
        qtCallsBetween += timeline[at].index < 0 ? 1 : 0;
    }
    EXPECT_EQ(tasks, cPosters * cPerPoster);
    EXPECT_GT(qtCallsBetween, 0u); // the Qt loop kept running between the tasks
}

TEST_F(MessageLoopTest, StopBeforeStartEndsTheLoopAtOnceWithItsCode)
{
    bool ranFirst = false;
    mLoop->post(task([&] { ranFirst = true; }));
    mLoop->Stop(hx_UserCanceldAction);
    EXPECT_EQ(mLoop->Start(), hx_UserCanceldAction);
    EXPECT_TRUE(ranFirst);
}

TEST_F(MessageLoopTest, TheLastStopBeforeTheLoopEndsWins)
{
    mLoop->Stop(hx_Quit);
    mLoop->Stop(hx_AccountRestriction);
    EXPECT_EQ(mLoop->Start(), hx_AccountRestriction);
    // The second end task finds no loop running; it changes nothing.
    mLoop->TriggerTasks();
    EXPECT_EQ(mLoop->GetFuncQueueSize(), 0u);
}

TEST_F(MessageLoopTest, AWorkerWaitsUntilStartThenStopsTheLoop)
{
    Worker worker;
    EVENT waited = 0;
    worker.post(task([&] {
        waited = mLoop->WaitUntilStart();
        mLoop->Stop(hx_ApplicationAlreadyRunning);
    }));
    EXPECT_EQ(mLoop->Start(), hx_ApplicationAlreadyRunning);
    // The main thread, bound to the loop, now waits outside the Qt loop until the worker ran this.
    runOn(worker, [] {});
    EXPECT_EQ(waited, 1);
}

TEST_F(MessageLoopTest, SignalsForTheMainThreadArriveThroughTheLoop)
{
    struct Receiver : delegate::CallBack {
        std::vector<pthread_t> calls;
        ~Receiver() override { disconnect_all(); }
        void onValue(int) { calls.push_back(pthread_self()); }
    } receiver;
    delegate::signal<void(int)> changed;
    changed.connect(&receiver, &Receiver::onValue, mLoop->getInfo());
    Worker worker;
    worker.post(task([&] {
        changed(1);
        mLoop->Stop(hx::NoError);
    }));
    EXPECT_EQ(mLoop->Start(), hx::NoError);
    EXPECT_EQ(receiver.calls, std::vector<pthread_t> { pthread_self() });
}

TEST(MessageLoop, PostsToAnUnboundLoopAreRefused)
{
    MessageLoop loop;
    EXPECT_EQ(loop.post(task([] {})), std::make_pair(uint64_t(0), false));
}

namespace {

// A loop whose posters other than the main thread are held after their post returns to them
// from the queue, until released: as a poster that the system takes the core from right there.
class HeldPosterLoop : public MessageLoop {
public:
    void release() { mReleased.open(); }
    void awaitHeld() { mHeld.wait(); }

protected:
    void onPosted(bool waiterAsleep) override
    {
        if (!pthread_equal(pthread_self(), mMain)) {
            mHeld.open();
            mReleased.wait();
        }
        MessageLoop::onPosted(waiterAsleep);
    }

private:
    pthread_t const mMain = pthread_self();
    hx::test::Latch mHeld;
    hx::test::Latch mReleased;
};

} // namespace

// A task of the main thread runs with the next Qt events even while another poster, whose task
// was queued first, has not yet gone on from its post.
TEST(MessageLoop, APosterHeldAfterItsPostHoldsBackNoLaterTask)
{
    HeldPosterLoop loop;
    loop.AssignCurrentForeignThread();
    std::vector<char> ran;
    std::thread poster([&] { EXPECT_TRUE(loop.post(task([&] { ran.push_back('P'); })).second); });
    loop.awaitHeld();
    EXPECT_TRUE(loop.post(task([&] { ran.push_back('M'); })).second);
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<char> { 'P', 'M' }));

    loop.release();
    poster.join();
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<char> { 'P', 'M' })) << "each task runs once";
    loop.EndForAssignedThread();
}
