// The change observer: its predicate runs after each change notification of the object, first
// after the constructor returned, until it holds once; then the observer is gone.
#include "hx_test/Workers.h"

#include "domainmodel/DomainObject.h"
#include "domainmodel/session/DO_Observer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using application::dm::DO_Observer;
using application::dm::DomainObject;

struct ObservedCounter : hx::delegate::CallBack {
    ~ObservedCounter() override { disconnect_all(); }
    void changed() { ++changes; }
    int changes = 0;
};

struct DO_ObserverTest : testing::Test {
    DO_ObserverTest()
    {
        on([&] { object = new DomainObject(); });
    }
    ~DO_ObserverTest() override
    {
        on([&] { object = nullptr; });
    }
    // Runs `body`, then what it queued on the worker.
    void on(std::function<void()> const& body)
    {
        hx::test::runOn(worker, body);
        hx::test::runOn(worker, [] {});
    }

    hx::test::Worker worker;
    SmartPtr<DomainObject> object;
};

TEST_F(DO_ObserverTest, APredicateTrueAfterTheThirdChangeRunsFourTimesFromAfterTheConstructor)
{
    int runs = 0;
    int runsDuringConstruction = -1;
    on([&] {
        new DO_Observer(object.get(), [&] { return ++runs == 4; });
        runsDuringConstruction = runs;
    });
    EXPECT_EQ(runsDuringConstruction, 0);
    EXPECT_EQ(runs, 1);
    for (int change = 1; change <= 3; ++change)
        on([&] {
            // Several changes within one turn count as one notification.
            object->notifyChange();
            object->notifyChange();
        });
    EXPECT_EQ(runs, 4);
    on([&] { object->notifyChange(); });
    EXPECT_EQ(runs, 4) << "ended once it held";
}

TEST_F(DO_ObserverTest, ObserversEndEachByTheirOwnPredicateAndTheFirstRunNotifiesTheOthers)
{
    ObservedCounter other;
    bool firstHolds = false;
    int firstRuns = 0;
    int secondRuns = 0;
    on([&] {
        object->changeSignal().connect(&other, &ObservedCounter::changed);
        new DO_Observer(object.get(), [&] {
            ++firstRuns;
            return firstHolds;
        });
        new DO_Observer(object.get(), [&] { return ++secondRuns == 1; });
    });
    EXPECT_EQ(other.changes, 1) << "the two constructions give one notification";
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 1);
    on([&] {
        firstHolds = true;
        object->notifyChange();
    });
    on([&] { object->notifyChange(); });
    EXPECT_EQ(firstRuns, 2);
    EXPECT_EQ(secondRuns, 1);
    EXPECT_EQ(other.changes, 3);
    on([&] { object->changeSignal().disconnect(&other); });
}

} // namespace
