// The subscriber bookkeeping of a relaying manager: the compressor slot of each speed group, adding
// and removing subscribers with their records and sets, the view the receiving side reads, the
// effort timers, the send smoothing and the text form.
#include "applicationsharing/SharedClientControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

using service::ClientDescriptorEx;
using service::SharedClientControl;

// A control sized for 32 subscribers, as the relaying manager sizes it for its first one.
SmartPtr<SharedClientControl> controlFor32()
{
    // A fresh control has capacity 0, so the resize has to come before subscribers are added.
    // After it, indices 0 to 31 can hold a record.
    SmartPtr<SharedClientControl> control(new SharedClientControl());
    control->Resize(32);
    return control;
}

hx::StatBitArray setOf(std::initializer_list<unsigned> indices)
{
    // The bits lie in one row of 32, the same width as the control. The subscriber index is the x
    // coordinate and y is 0, which is why the calls here pass 0u as the second coordinate.
    hx::StatBitArray set(hx::Point { 32, 1 });
    for (unsigned index : indices)
        set.Set(index, 0u);
    return set;
}

TEST(SharedClientControl, CompressorSlotOfEachGroup)
{
    struct Row {
        int group;
        bool synchronous;
        int slot;
    };
    // Synchronous groups 0 to 3 take slot group + 1, so group 2 gives 3. Asynchronous groups 0 and
    // 3 share slot 5, and group 4 has slot 6 in both modes. A group above 4 falls back to 5 even
    // when it is synchronous, as the row with group 5 shows.
    Row const rows[] = { { 0, true, 1 }, { 1, true, 2 }, { 2, true, 3 }, { 3, true, 4 }, { 0, false, 5 },
        { 3, false, 5 }, { 4, true, 6 }, { 4, false, 6 }, { 5, true, 5 }, { 9, false, 5 } };
    for (Row const& row : rows)
        EXPECT_EQ(SharedClientControl::GetCompressorId(row.group, row.synchronous), row.slot)
            << row.group << " " << row.synchronous;
}

TEST(SharedClientControl, AddedSubscribersBecomeActiveInGroupZero)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    control->AddClients(setOf({ 2, 5, 31 }));
    // The count goes by set bits and not by calls: one call with three bits adds 3.
    EXPECT_EQ(control->clientsAdded(), 3);
    EXPECT_EQ(control->currentClients().sum(), 3);
    EXPECT_EQ(control->groupClients(0).sum(), 3);
    EXPECT_TRUE(control->groupClients(0).get(31u, 0u));
    for (int index : { 2, 5, 31 }) {
        ClientDescriptorEx const* record = control->client(index);
        ASSERT_NE(record, nullptr) << index;
        EXPECT_EQ(record->mClientIndex, index);
        EXPECT_EQ(record->mSpeedGroup, 0);
        EXPECT_EQ(record->mCredit, 0);
    }
    // Three ways to have no record: index 3 lies within the capacity but was not added, 32 is one
    // past the last index, and -1 is below the first. The lookup answers null for them, so a
    // caller has to test the pointer before reading the record.
    EXPECT_EQ(control->client(3), nullptr);
    EXPECT_EQ(control->client(32), nullptr);
    EXPECT_EQ(control->client(-1), nullptr);
}

TEST(SharedClientControl, RemovedSubscriberLeavesEverySet)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    control->AddClients(setOf({ 1, 2, 3 }));
    // Moved to group 2 and given credit.
    control->moveToGroup(2, 2);
    control->readyClients().Set(2u, 0u);
    // Index 3 stays ready and current while 2 goes, so the consistency check at the end runs with
    // a ready set that is not empty.
    control->readyClients().Set(3u, 0u);
    EXPECT_EQ(control->removeClients(setOf({ 2 })), 1);
    EXPECT_EQ(control->client(2), nullptr);
    EXPECT_NE(control->client(3), nullptr);
    EXPECT_FALSE(control->currentClients().get(2u, 0u));
    EXPECT_FALSE(control->readyClients().get(2u, 0u));
    // The subscriber was moved from group 0 to group 2 before its removal. Clearing just the group
    // it was added to would leave a stale bit behind, so the loop looks at every group.
    for (int group = 0; group < SharedClientControl::cSpeedGroups; ++group)
        EXPECT_FALSE(control->groupClients(group).get(2u, 0u)) << group;
    EXPECT_EQ(control->currentClients().sum(), 2);
    EXPECT_EQ(control->clientsRemoved(), 1);
    EXPECT_TRUE(control->checkConsistency());
}

TEST(SharedClientControl, GroupMoveChangesTheRecordAndBothSets)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    control->AddClients(setOf({ 4 }));
    // The steps run one after another on the same record, so the switch count adds up: 1 after the
    // move to group 1, still 1 when that is repeated, 2 after the move to 4, still 2 for the
    // refused groups 5 and -1, and 3 after the return to 0.
    struct Step {
        int group;
        int inGroup;
        int switches;
    };
    // A move to where it is, or outside the groups, changes nothing.
    for (Step const step : { Step { 1, 1, 1 }, Step { 1, 1, 1 }, Step { 4, 4, 2 }, Step { 5, 4, 2 }, Step { -1, 4, 2 },
             Step { 0, 0, 3 } }) {
        control->moveToGroup(4, step.group);
        EXPECT_EQ(control->client(4)->mSpeedGroup, step.inGroup) << step.group;
        EXPECT_EQ(control->client(4)->mGroupSwitches, step.switches) << step.group;
        // The comparison is true for one group and false for the others, so it catches a bit left
        // in the old group as well as one missing from the new.
        for (int group = 0; group < SharedClientControl::cSpeedGroups; ++group)
            EXPECT_EQ(control->groupClients(group).get(4u, 0u), group == step.inGroup) << step.group;
    }
    // A subscriber without record is not moved.
    control->moveToGroup(6, 2);
    EXPECT_EQ(control->groupClients(2).sum(), 0);
}

// The receiving side reads what the owner published: each change of the sets or the capacity is
// seen once the step that made it is done, and a view once loaded never changes.
TEST(SharedClientControl, TheViewIsACopyPublishedWithEachChange)
{
    SmartPtr<SharedClientControl> control(new SharedClientControl());
    EXPECT_EQ(control->view()->capacity, 0u);
    control->Resize(32);
    // Holding the shared pointer keeps this view alive after newer ones replace it. It is looked
    // at again after the add, where it must still be empty.
    std::shared_ptr<SharedClientControl::View const> const sized = control->view();
    EXPECT_EQ(sized->capacity, 32u);
    EXPECT_EQ(sized->currentClients.size().x, 32);

    control->AddClients(setOf({ 1, 7 }));
    std::shared_ptr<SharedClientControl::View const> const added = control->view();
    EXPECT_EQ(added->currentClients.sum(), 2);
    EXPECT_TRUE(added->groupClients[0].get(7u, 0u));
    EXPECT_EQ(sized->currentClients.sum(), 0);

    // A move changes the owner's sets but does not publish them, so the view shows index 7 in
    // group 0 until publish is called. Adding, removing and resizing publish by themselves, as the
    // checks after those calls show.
    control->moveToGroup(7, 1);
    EXPECT_TRUE(control->view()->groupClients[0].get(7u, 0u));
    control->publish();
    EXPECT_TRUE(control->view()->groupClients[1].get(7u, 0u));
    EXPECT_FALSE(control->view()->groupClients[0].get(7u, 0u));
    EXPECT_TRUE(added->groupClients[0].get(7u, 0u));

    control->removeClients(setOf({ 1 }));
    EXPECT_EQ(control->view()->currentClients.sum(), 1);
    control->Resize(40);
    EXPECT_EQ(control->view()->capacity, 40u);
    // Growing has to widen the group sets along with the capacity. Group 4 is the highest one that
    // a move accepts.
    EXPECT_EQ(control->view()->groupClients[4].size().x, 40);
    // Never shrinks.
    control->Resize(8);
    EXPECT_EQ(control->capacity(), 40u);
}

TEST(SharedClientControl, EffortTimersKeepCountTotalLongestAndShortest)
{
    SharedClientControl::Effort effort;
    // The shortest and the longest interval come after the first, so both limits have to be
    // updated by later samples. A shortest value that simply started at 0 would never become 10.
    for (uint64_t interval : { 30u, 10u, 50u, 20u })
        effort.add(interval);
    hx::time::StopWatchCounter const read = effort.read();
    EXPECT_EQ(read.count, 4u);
    EXPECT_EQ(read.total, 110u);
    EXPECT_EQ(read.longest, 50u);
    EXPECT_EQ(read.shortest, 10u);

    SmartPtr<SharedClientControl> control(new SharedClientControl());
    {
        // The watches end with this inner block, and the counters are read after it. The first
        // adds one interval to timer 6 of the control; the one made with a null control has
        // nothing to add to and must still end quietly.
        SharedClientControl::EffortWatch const watch(control.get(), 6);
        SharedClientControl::EffortWatch const none(nullptr, 6);
    }
    EXPECT_EQ(control->effort(6).read().count, 1u);
    EXPECT_EQ(control->effort(5).read().count, 0u);
}

TEST(SharedClientControl, RemovingAnIndexWithoutRecordStillCounts)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    // The result and the counter follow the bits asked for and not the records found, so indices 7
    // and 8 count as 2 although neither was added.
    EXPECT_EQ(control->removeClients(setOf({ 7, 8 })), 2);
    EXPECT_EQ(control->clientsRemoved(), 2);
    EXPECT_EQ(control->currentClients().sum(), 0);
}

TEST(SharedClientControl, ReadySubscriberOutsideTheCurrentSetIsInconsistent)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    EXPECT_TRUE(control->checkConsistency());
    // The rule checked is that a ready subscriber is also a current one. Adding index 4 afterwards
    // puts it into the current set, which makes the same ready bit valid.
    control->readyClients().Set(4u, 0u);
    EXPECT_FALSE(control->checkConsistency());
    control->AddClients(setOf({ 4 }));
    EXPECT_TRUE(control->checkConsistency());
}

TEST(SharedClientControl, RecordsAreFreedWithTheControl)
{
    // The counter is static and so keeps what earlier controls in this process added to it.
    // Comparing with a value taken first makes the check independent of the tests that ran before.
    int const destroyed = SharedClientControl::gDestroyed;
    {
        SmartPtr<SharedClientControl> control = controlFor32();
        control->AddClients(setOf({ 0, 1 }));
        // Added again: the record is made afresh.
        control->AddClients(setOf({ 1 }));
    }
    // The sanitizer build sees the records leak if the control forgets one.
    EXPECT_EQ(SharedClientControl::gDestroyed, destroyed + 1);
}

TEST(SharedClientControl, SendSmoothingDecaysByOneTwentyEightieths)
{
    SharedClientControl::SpeedGroupState group;
    group.mLastSendTime = 1000;
    // The interval is the time since the last send, 2000 - 1000 = 1000. Nothing has been smoothed
    // yet, so the first interval and the first size are taken whole.
    group.recordSend(1280, 2000);
    EXPECT_EQ(group.mSmoothedInterval, 1000);
    EXPECT_EQ(group.mSmoothedBytes, 1280);
    group.recordSend(256, 2512);
    // The old average keeps 125/128 of its value and the new sample is added in full. In whole
    // numbers 1000 * 125 / 128 is 976, and with the new interval of 2512 - 2000 = 512 it becomes
    // 1488. For the bytes, 1250 + 256 gives 1506.
    EXPECT_EQ(group.mSmoothedInterval, 1000 * 125 / 128 + 512);
    EXPECT_EQ(group.mSmoothedBytes, 1280 * 125 / 128 + 256);
    EXPECT_EQ(group.mSendCount, 2);
    // Credit is taken down by the bytes sent, 1280 + 256 = 1536, and goes below zero when none was
    // granted before.
    EXPECT_EQ(group.mGroupCredit, -1536);
    EXPECT_EQ(group.mGroupBytesSent, 1536u);
    EXPECT_EQ(group.mLastSendTime, 2512u);
}

TEST(SharedClientControl, TextForm)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    std::ostringstream fresh;
    fresh << *control;
    EXPECT_EQ(fresh.str(),
        "received Bytes: 0\nsend Bytes: ??\nClients, added: 0, removed: 0, current: 0, switched speed-group: 0\n"
        "received single rows: 0, received multiple rows: 0\n");

    control->AddClients(setOf({ 0, 1 }));
    // Index 9 was not added, so the removed count rises to 1 while the current count stays at 2.
    control->removeClients(setOf({ 9 }));
    control->countSpeedGroupChanges(4);
    // Past what a signed 32-bit counter holds.
    control->countDataIn(5000000000u - 15);
    // The updates bring one byte each, which lifts the received bytes to exactly 5000000000.
    // Updates 0 to 11 carry one row and 12 to 14 carry two, which gives 12 single and 3 multiple.
    for (int update = 0; update < 15; ++update)
        control->countReceived(1, update < 12 ? 1 : 2);
    std::ostringstream counted;
    counted << *control;
    EXPECT_EQ(counted.str(),
        "received Bytes: 5000000000\nsend Bytes: ??\n"
        "Clients, added: 2, removed: 1, current: 2, switched speed-group: 4\n"
        "received single rows: 12, received multiple rows: 3\n");
}

} // namespace
