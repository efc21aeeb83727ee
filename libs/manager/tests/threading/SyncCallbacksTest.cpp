/*
 * Exercises the joiner that folds the reports of several operations into one final success or
 * error callback. A test binds callbacks for each operation, usually calls triggerUpdate, drops
 * its own reference and then calls the bound callbacks as the operations would. From then on those
 * callbacks hold the joiner, so several tests watch its lifetime through the use count of a
 * captured shared_ptr. Tests in which the final callback is delivered through a thread's queue run
 * on a Worker and make a second, empty runOn to let that delivery pass.
 */
#include "hx_test/Workers.h"

#include "delegate/SyncCallbacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace hx;
using namespace hx::delegate;
using namespace hx::threading;
using hx::test::runOn;
using hx::test::Worker;

namespace {

// Both final callbacks append "final" to `order`, so its size tells how often any final callback
// ran, whichever of the two it was.
struct Outcome {
    int successes = 0;
    std::vector<ErrorID> failures;
    std::vector<std::string> order;
};

// The callbacks capture `outcome` by reference, so it has to outlive the joiner and every bound
// callback that still holds the joiner.
SmartPtr<SyncCallbacks> joiner(Outcome& outcome)
{
    return new SyncCallbacks(
        [&outcome] {
            ++outcome.successes;
            outcome.order.push_back("final");
        },
        [&outcome](ErrorID error) {
            outcome.failures.push_back(error);
            outcome.order.push_back("final");
        });
}

struct Record : smart_ptr::Obj {
    explicit Record(std::string name)
        : name(std::move(name))
    {
    }
    std::string name;
};

} // namespace

TEST(SyncCallbacks, OperationsTable)
{
    struct Report {
        enum Kind { Success, Error, Warning } kind;
        // Passed on only for Error and Warning; a Success report calls a callback without
        // arguments.
        ErrorID error;
    };
    struct Case {
        char const* name;
        std::vector<Report> reports;
        int successes;
        std::vector<ErrorID> failures;
    };
    // In "one fails" the error is the second of three reports: the final callback still waits for
    // the third and then gets sl_TimeOut, with no success counted.
    std::vector<Case> const cases = {
        { "all succeed", { { Report::Success, NoError }, { Report::Success, NoError } }, 1, {} },
        { "one fails", { { Report::Success, NoError }, { Report::Error, sl_TimeOut }, { Report::Success, NoError } }, 0,
            { sl_TimeOut } },
        { "first error wins", { { Report::Error, sl_TimeOut }, { Report::Error, sl_WrongState } }, 0, { sl_TimeOut } },
        { "warning does not fail", { { Report::Warning, sl_TimeOut } }, 1, {} },
    };
    for (Case const& c : cases) {
        Outcome outcome;
        SmartPtr<SyncCallbacks> join = joiner(outcome);
        std::vector<std::function<void()>> successes;
        std::vector<std::function<void(ErrorID)>> errors;
        // Each operation gets a success and an error callback but calls just one of them. The pair
        // counts as one report: "one fails" binds six callbacks and finishes after three calls.
        for (Report const& report : c.reports) {
            successes.push_back(join->bindSuccess());
            errors.push_back(report.kind == Report::Warning ? join->bindWarning("warn") : join->bindError("op"));
        }
        join->triggerUpdate(); // operations outstanding: nothing
        EXPECT_EQ(outcome.order.size(), 0u) << c.name;
        join.reset(); // the joiner keeps itself alive
        for (size_t i = 0; i < c.reports.size(); ++i) {
            if (c.reports[i].kind == Report::Success) {
                successes[i]();
            } else {
                errors[i](c.reports[i].error);
            }
            // The final callback must come exactly with the last report, even when an earlier one
            // already failed.
            bool last = i + 1 == c.reports.size();
            EXPECT_EQ(outcome.order.size(), last ? 1u : 0u) << c.name << " after report " << i;
        }
        EXPECT_EQ(outcome.successes, c.successes) << c.name;
        EXPECT_EQ(outcome.failures, c.failures) << c.name;
        // The joiner is gone: late calls do nothing.
        successes[0]();
        // Of the first operation's two callbacks one was used in the loop and the other was not,
        // so this pair covers both a repeated and a contradicting report.
        errors[0](sl_WrongState);
        EXPECT_EQ(outcome.order.size(), 1u) << c.name;
    }
}

TEST(SyncCallbacks, OnlyBindings)
{
    Outcome outcome;
    SmartPtr<SyncCallbacks> join = joiner(outcome);
    // Two Only bindings are two separate operations, unlike a bindSuccess and bindError pair.
    // Hence the first report leaves the joiner waiting, and the second finishes it without any
    // triggerUpdate.
    auto onlySuccess = join->bindSuccessOnly();
    auto onlyError = join->bindErrorOnly();
    join.reset();
    onlySuccess();
    EXPECT_TRUE(outcome.order.empty());
    onlyError(dl_KeyRemoved);
    EXPECT_EQ(outcome.failures, std::vector<ErrorID> { dl_KeyRemoved });
}

TEST(SyncCallbacks, WithoutOperationsTheFinalSuccessRunsLaterOnTheCallingThread)
{
    Worker worker;
    Outcome outcome;
    pthread_t ranOn = 0;
    runOn(worker, [&] {
        // The local reference ends with this lambda, before the final callback has run, so the
        // pending delivery has to keep the joiner alive.
        SmartPtr<SyncCallbacks> join(new SyncCallbacks(
            [&] {
                ++outcome.successes;
                ranOn = pthread_self();
            },
            nullptr));
        join->triggerUpdate();
        EXPECT_EQ(outcome.successes, 0);
    });
    // An empty round trip: its task queues behind the deferred final callback, which has therefore
    // run when this returns.
    runOn(worker, [] {});
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(ranOn, worker.getSystemId());
}

TEST(SyncCallbacks, ReportsOnceWhenEverythingReportedBeforeTriggerUpdate)
{
    Worker worker;
    Outcome outcome;
    runOn(worker, [&] {
        SmartPtr<SyncCallbacks> join = joiner(outcome);
        auto done = join->bindSuccessOnly();
        done();
        // The only operation has reported by now. The count of 1 below shows that the final
        // success is neither lost nor given a second time by this call; at which of the two steps
        // it runs is left open.
        join->triggerUpdate();
    });
    runOn(worker, [] {});
    EXPECT_EQ(outcome.successes, 1);
}

TEST(SyncObjCallbacks, EachDeliveryPassesItsHandlerBeforeTheFinalCallback)
{
    Outcome outcome;
    SmartPtr<SyncObjCallbacks<Record>> join(new SyncObjCallbacks<Record>(
        [&] {
            ++outcome.successes;
            outcome.order.push_back("final");
        },
        [&](ErrorID error) { outcome.failures.push_back(error); }));
    // `created` and `failed` form one operation and `listed` is a second one, so "final" may
    // appear only after both handlers have added their entry.
    auto created = join->bindSuccess([&](SmartPtr<Record> record) { outcome.order.push_back(record->name); });
    auto failed = join->bindError();
    using List = SyncObjCallbacks<Record>::ObjectList;
    auto listed = join->bindDOsSuccessOnly(
        [&](SmartPtr<List> list) { outcome.order.push_back("list of " + std::to_string(list->size())); });
    join->triggerUpdate();
    join.reset();

    created(new Record("archive"));
    SmartPtr<List> list(new List);
    list->push_back(new Record("a"));
    list->push_back(new Record("b"));
    listed(list);
    EXPECT_EQ(outcome.order, (std::vector<std::string> { "archive", "list of 2", "final" }));
    EXPECT_EQ(outcome.successes, 1);
    failed(sl_TimeOut); // the operation already reported: gone with the joiner
    EXPECT_TRUE(outcome.failures.empty());
}

// Operations whose owner ended drop their callbacks without reporting: the joiner goes with them
// (its final callbacks' captures with it) instead of living for ever.
TEST(SyncCallbacks, OperationsDroppedUnreportedTakeTheJoinerWithThem)
{
    auto const token = std::make_shared<int>(0);
    {
        SmartPtr<SyncObjCallbacks<Record>> join(new SyncObjCallbacks<Record>([token] {}, [token](ErrorID) {}));
        auto created = join->bindSuccess([token](SmartPtr<Record>) {});
        auto failed = join->bindError();
        auto written = join->bindSuccessOnly();
        written();
        join->triggerUpdate();
        // From here only the bound callbacks hold the joiner.
        join.reset();
        // Four holders: the local token, the two final callbacks and the handler inside `created`.
        // The report by `written` did not finish the joiner, because the object's operation is
        // still open.
        EXPECT_EQ(token.use_count(), 4) << "still waiting for the object's report";
    }
    // Leaving the block destroyed the bound callbacks, the joiner with them, and so the three
    // captured copies.
    EXPECT_EQ(token.use_count(), 1);
}

// After the final callback its captures go, though a reported operation keeps its callback.
TEST(SyncCallbacks, TheFinalCallbacksLetGoOnceReported)
{
    auto const token = std::make_shared<int>(0);
    Outcome outcome;
    SmartPtr<SyncCallbacks> join(new SyncCallbacks([token, &outcome] { ++outcome.successes; }, [token](ErrorID) {}));
    auto kept = join->bindSuccessOnly();
    join->triggerUpdate();
    join.reset();
    kept();
    EXPECT_EQ(outcome.successes, 1);
    // `kept` still exists here, so the drop from three holders to one comes from the joiner
    // clearing its final callbacks, not from its destruction.
    EXPECT_EQ(token.use_count(), 1) << "the joiner's final callbacks still hold their captures";
    kept();
    EXPECT_EQ(outcome.successes, 1) << "a second report changes nothing";
}

// The final callback may drop the operation's stored callback, the joiner's last holder, while that
// callback runs.
TEST(SyncCallbacks, AFinalCallbackMayDropTheRunningCallback)
{
    std::function<void()> stored;
    int successes = 0;
    SmartPtr<SyncCallbacks> join(new SyncCallbacks(
        [&] {
            ++successes;
            // Destroys the callable that is executing further up the stack. The joiner has to stay
            // valid until its own call has unwound, although its last outside holder goes here.
            stored = nullptr;
        },
        [](ErrorID) {}));
    stored = join->bindSuccessOnly();
    join->triggerUpdate();
    join.reset();
    stored();
    EXPECT_EQ(successes, 1);
}
