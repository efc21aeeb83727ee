#include "threading/unix/unix_tools.h"

#include "threading/Thread.h"
#include "time/LayerTimer.h"
#include "time/Time.h"

#include "hx_test/Eventually.h"
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <vector>

using hx::threading::unix_tools::waitUntilNotAsync;
using hx::time::time_ms;

namespace {

// A wait on the worker thread: its checks answer from a script, and it records where and when
// the checks and the outcome ran.
class PollingWait : public ::testing::Test {
protected:
    void SetUp() override { hx::time::LayerTimer::get(); }
    void TearDown() override { hx::time::LayerTimer::releaseSingleton(); }

    // The check's answers, one per call; the last one repeats.
    std::function<void(hx::ErrorID*)> check(std::vector<hx::ErrorID> answers)
    {
        return [this, answers](hx::ErrorID* state) {
            std::lock_guard guard(mLock);
            EXPECT_EQ(*state, hx::hx_Quit);
            mCheckThreads.push_back(pthread_self());
            *state = answers[std::min(mCheckThreads.size(), answers.size()) - 1];
        };
    }
    std::function<void(hx::ErrorID)> done()
    {
        return [this](hx::ErrorID outcome) {
            std::lock_guard guard(mLock);
            mOutcome = outcome;
            mOutcomeThread = pthread_self();
            mOutcomeMs = time_ms();
        };
    }
    bool finished()
    {
        std::lock_guard guard(mLock);
        return mOutcome.has_value();
    }
    // Every check and the outcome ran on the worker.
    void expectAllOnWorker()
    {
        std::lock_guard guard(mLock);
        pthread_t worker = mWorker.getInfo()->getSystemId();
        for (pthread_t thread : mCheckThreads)
            EXPECT_TRUE(pthread_equal(thread, worker));
        EXPECT_TRUE(pthread_equal(mOutcomeThread, worker));
    }

    hx::test::Worker mWorker;
    std::mutex mLock;
    std::vector<pthread_t> mCheckThreads;
    std::optional<hx::ErrorID> mOutcome;
    pthread_t mOutcomeThread {};
    uint64_t mOutcomeMs = 0;
};

TEST_F(PollingWait, DeliversTheFirstOtherAnswer)
{
    uint64_t const start = time_ms();
    waitUntilNotAsync(mWorker.getInfo(),
        check({ hx::hx_ServiceAlreadyRunning, hx::hx_ServiceAlreadyRunning, hx::NoError, hx::sl_WrongState }),
        hx::hx_ServiceAlreadyRunning, start + 60000, done());
    ASSERT_TRUE(hx::test::eventually([this] { return finished(); }));
    EXPECT_EQ(mOutcome, hx::NoError);
    EXPECT_EQ(mCheckThreads.size(), 3u);
    // Two waits of 10 ms each between the three checks (due times are whole milliseconds).
    EXPECT_GE(mOutcomeMs, start + 18);
    expectAllOnWorker();
}

TEST_F(PollingWait, TimesOutWhenTheStateStays)
{
    uint64_t const start = time_ms();
    // The deadline leaves the first check (at once) ample time even on a busy machine.
    waitUntilNotAsync(
        mWorker.getInfo(), check({ hx::hx_ServiceAlreadyRunning }), hx::hx_ServiceAlreadyRunning, start + 500, done());
    ASSERT_TRUE(hx::test::eventually([this] { return finished(); }));
    EXPECT_EQ(mOutcome, hx::sl_TimeOut);
    EXPECT_GE(mOutcomeMs, start + 500);
    // About one check every 10 ms (at least 9 with whole-millisecond due times), never a busy loop.
    EXPECT_GE(mCheckThreads.size(), 2u);
    EXPECT_LE(mCheckThreads.size(), (mOutcomeMs - start) / 9 + 2);
    expectAllOnWorker();
}

TEST_F(PollingWait, PassedDeadlineGivesOneCheck)
{
    waitUntilNotAsync(
        mWorker.getInfo(), check({ hx::hx_ServiceAlreadyRunning }), hx::hx_ServiceAlreadyRunning, time_ms(), done());
    ASSERT_TRUE(hx::test::eventually([this] { return finished(); }));
    EXPECT_EQ(mOutcome, hx::sl_TimeOut);
    EXPECT_EQ(mCheckThreads.size(), 1u);
    expectAllOnWorker();
}

TEST_F(PollingWait, OutcomeIsPostedEvenOnTheTargetThread)
{
    std::atomic<bool> returned { false };
    std::atomic<bool> returnedBeforeOutcome { false };
    hx::test::runOn(mWorker, [&] {
        waitUntilNotAsync(mWorker.getInfo(), check({ hx::NoError }), hx::hx_ServiceAlreadyRunning, time_ms() + 60000,
            [&](hx::ErrorID) { returnedBeforeOutcome = returned.load(); });
        returned = true;
    });
    EXPECT_TRUE(hx::test::eventually([&] { return returnedBeforeOutcome.load(); }));
}

} // namespace
