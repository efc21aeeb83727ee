// runOn returns only after the body ran, whether the caller is a plain thread or a thread object
// with a task of its own waiting or a finish request, and at once when the thread refuses the post.
#include "hx_test/Workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using hx::test::runOn;
using hx::test::Worker;
using hx::threading::ThreadObj;

// Slow enough that a wait ending early is back before the body is done.
void slowly(std::atomic<bool>& ran)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ran = true;
}

TEST(RunOnTest, ReturnsAfterTheBodyRanWhateverTheCallingThreadObjectHasPending)
{
    struct Case {
        char const* caller;
        std::function<void(ThreadObj&)> prepare;
    } const cases[] = {
        { "nothing pending", [](ThreadObj&) {} },
        { "a task of its own queued", [](ThreadObj& self) { self.post(hx::test::task([] {})); } },
        { "told to finish", [](ThreadObj& self) { self.FinishWithoutJoin(); } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.caller);
        Worker caller("caller");
        Worker target("target");
        bool ranBeforeReturn = false;
        runOn(caller, [&] {
            c.prepare(caller);
            std::atomic<bool> ran = false;
            runOn(target, [&] { slowly(ran); });
            ranBeforeReturn = ran;
        });
        EXPECT_TRUE(ranBeforeReturn);
    }
}

TEST(RunOnTest, APlainThreadWaitsForTheBody)
{
    Worker target;
    std::atomic<bool> ran = false;
    runOn(target, [&] { slowly(ran); });
    EXPECT_TRUE(ran);
}

TEST(RunOnTest, AnEndedThreadRunsNothingAndTheCallerGoesOn)
{
    Worker ended;
    ended.FinishThread();
    bool ran = false;
    runOn(ended, [&] { ran = true; });
    EXPECT_FALSE(ran);
}

} // namespace
