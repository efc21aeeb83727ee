// The transaction tracker of object proxies, alone: kinds, the highest pending id of a kind, and
// what leaves when requesters are removed.
#include "block_device/ActionTracker.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using service::block_device::BasicActionTracker;
using service::block_device::ObjectProxyLCI;
using service::block_device::RequestRecord;

namespace {

using Tracker = BasicActionTracker<RequestRecord, unsigned int>;

// Stand-ins for requesters: only their addresses are compared.
ObjectProxyLCI* const cFirst = reinterpret_cast<ObjectProxyLCI*>(0x1000);
ObjectProxyLCI* const cSecond = reinterpret_cast<ObjectProxyLCI*>(0x2000);

RequestRecord record(ObjectProxyLCI* requester, int id)
{
    return RequestRecord { 0, requester, id };
}

} // namespace

TEST(ActionTracker, HasFindsTheHighestPendingTransactionOfAKind)
{
    Tracker tracker;
    unsigned int highest = 77;
    EXPECT_FALSE(tracker.has(highest, 5));
    EXPECT_EQ(highest, 77u) << "left alone";
    tracker.insert(5, 12, record(cFirst, 1));
    tracker.insert(5, int(0x80000001u), record(cFirst, 2)); // compared unsigned
    tracker.insert(5, 40, record(cFirst, 3));
    tracker.insert(6, int(0x90000000u), record(cFirst, 4));
    ASSERT_TRUE(tracker.has(highest, 5));
    EXPECT_EQ(highest, 0x80000001u);
    // A transaction keeps the kind it was made with.
    tracker.insert(6, 12, record(cSecond, 5));
    Tracker::Actions actions;
    ASSERT_TRUE(tracker.getActions(actions, 12));
    EXPECT_EQ(actions.first, 5u);
    ASSERT_EQ(actions.second.size(), 2u);
    EXPECT_EQ(actions.second[1].mRequesterId, 5);
}

TEST(ActionTracker, GetKeepsAndSwapTakesTheTransaction)
{
    Tracker tracker;
    tracker.insert(3, 9, record(cFirst, 1));
    Tracker::Actions actions;
    EXPECT_TRUE(tracker.getActions(actions, 9));
    EXPECT_TRUE(tracker.getActions(actions, 9));
    EXPECT_TRUE(tracker.swapActions(actions, 9));
    EXPECT_EQ(actions.first, 3u);
    ASSERT_EQ(actions.second.size(), 1u);
    EXPECT_EQ(actions.second[0].mRequester, cFirst);
    EXPECT_FALSE(tracker.getActions(actions, 9));
    EXPECT_FALSE(tracker.swapActions(actions, 9));
    unsigned int highest = 0;
    EXPECT_FALSE(tracker.has(highest, 3)) << "the kind index went with it";
    EXPECT_FALSE(tracker.eraseAction(9));
}

// Each case removes records of the first requester from transaction 1 (first alone), 2 (first and
// second) and 3 (first, ids 7 and 8): which transactions go, and what is reported.
TEST(ActionTracker, RemovingRequestersErasesOnlyTransactionsNoOneWaitsFor)
{
    struct Case {
        char const* name;
        bool allIds;
        std::set<int> ids;
        size_t removed;
        std::set<int> orphans;
        std::vector<unsigned int> left;
    };
    for (Case const& c : {
             Case { "every record", true, {}, 4, { 1, 3 }, { 2 } },
             Case { "one id of two", false, { 7 }, 1, {}, { 1, 2, 3 } },
             Case { "both ids", false, { 7, 8 }, 2, { 3 }, { 1, 2 } },
             Case { "an id it never used", false, { 99 }, 0, {}, { 1, 2, 3 } },
         }) {
        SCOPED_TRACE(c.name);
        Tracker tracker;
        tracker.insert(1, 1, record(cFirst, 5));
        tracker.insert(1, 2, record(cFirst, 6));
        tracker.insert(1, 2, record(cSecond, 6));
        tracker.insert(2, 3, record(cFirst, 7));
        tracker.insert(2, 3, record(cFirst, 8));
        std::set<int> orphans;
        EXPECT_EQ(tracker.eraseActions(cFirst, c.allIds ? nullptr : &c.ids, &orphans), c.removed);
        EXPECT_EQ(orphans, c.orphans);
        std::vector<unsigned int> left;
        Tracker::Actions actions;
        for (unsigned int id : { 1u, 2u, 3u })
            if (tracker.getActions(actions, id))
                left.push_back(id);
        EXPECT_EQ(left, c.left);
    }
}

TEST(ActionTracker, ARemovedRecordStaysAsAnEmptySlotUntilItsTransactionEnds)
{
    Tracker tracker;
    tracker.insert(1, 2, record(cFirst, 6));
    tracker.insert(1, 2, record(cSecond, 6));
    EXPECT_EQ(tracker.eraseActions(cFirst, nullptr, nullptr), 1u);
    Tracker::Actions actions;
    ASSERT_TRUE(tracker.swapActions(actions, 2));
    ASSERT_EQ(actions.second.size(), 2u);
    EXPECT_EQ(actions.second[0].mRequester, nullptr);
    EXPECT_EQ(actions.second[1].mRequester, cSecond);
    tracker.insert(1, 4, record(cFirst, 1));
    tracker.clear();
    unsigned int highest = 0;
    EXPECT_FALSE(tracker.has(highest, 1));
}
