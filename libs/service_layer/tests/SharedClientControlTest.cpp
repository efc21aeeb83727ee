// The subscriber bookkeeping of a relaying manager: the compressor slot of each speed group, adding
// and removing subscribers with their records and sets, the send smoothing and the text form.
#include "applicationsharing/SharedClientControl.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using service::ClientDescriptorEx;
using service::SharedClientControl;

// A control sized for 32 subscribers, as the relaying manager sizes it for its first one.
SmartPtr<SharedClientControl> controlFor32()
{
    SmartPtr<SharedClientControl> control(new SharedClientControl());
    control->Resize(32);
    return control;
}

hx::StatBitArray setOf(std::initializer_list<unsigned> indices)
{
    hx::StatBitArray set(hx::Point { 32, 1 });
    for (unsigned index : indices)
        set.Set(index, 0u);
    return set;
}

void connect(SharedClientControl& control, int index)
{
    auto* record = new ClientDescriptorEx();
    record->mClientIndex = index;
    control.mPendingClients[size_t(index)] = record;
}

TEST(SharedClientControl, CompressorSlotOfEachGroup)
{
    struct Row {
        int group;
        bool synchronous;
        int slot;
    };
    Row const rows[] = { { 0, true, 1 }, { 1, true, 2 }, { 2, true, 3 }, { 3, true, 4 }, { 0, false, 5 },
        { 3, false, 5 }, { 4, true, 6 }, { 4, false, 6 }, { 5, true, 5 }, { 9, false, 5 } };
    for (Row const& row : rows)
        EXPECT_EQ(SharedClientControl::GetCompressorId(row.group, row.synchronous), row.slot)
            << row.group << " " << row.synchronous;
}

TEST(SharedClientControl, AddedSubscribersBecomeActiveInGroupZero)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    for (int index : { 2, 5, 31 })
        connect(*control, index);
    ClientDescriptorEx* five = control->mPendingClients[5];
    control->AddClients(setOf({ 2, 5, 31 }));
    EXPECT_EQ(control->mClientsAdded, 3);
    EXPECT_EQ(control->mCurrentClients.sum(), 3);
    EXPECT_EQ(control->mSpeedGroups[0].mGroupClients.sum(), 3);
    EXPECT_TRUE(control->mSpeedGroups[0].mGroupClients.get(31u, 0u));
    EXPECT_EQ(control->mClients[5], five);
    EXPECT_EQ(control->mPendingClients[5], nullptr);
    EXPECT_EQ(control->mClients[5]->mClientIndex, 5);
}

TEST(SharedClientControl, RemovedSubscriberLeavesEverySet)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    for (int index : { 1, 2, 3 })
        connect(*control, index);
    control->AddClients(setOf({ 1, 2, 3 }));
    // As if moved to group 2 and given credit.
    control->mSpeedGroups[0].mGroupClients.Reset(2u, 0u);
    control->mSpeedGroups[2].mGroupClients.Set(2u, 0u);
    control->mReadyClients.Set(2u, 0u);
    control->mReadyClients.Set(3u, 0u);
    EXPECT_EQ(control->removeClients(setOf({ 2 })), 1);
    EXPECT_EQ(control->mClients[2], nullptr);
    EXPECT_NE(control->mClients[3], nullptr);
    EXPECT_FALSE(control->mCurrentClients.get(2u, 0u));
    EXPECT_FALSE(control->mReadyClients.get(2u, 0u));
    for (auto const& group : control->mSpeedGroups)
        EXPECT_FALSE(group.mGroupClients.get(2u, 0u));
    EXPECT_EQ(control->mCurrentClients.sum(), 2);
    EXPECT_EQ(control->mClientsRemoved, 1);
    EXPECT_TRUE(control->checkConsistency());
}

TEST(SharedClientControl, RemovingAnIndexWithoutRecordStillCounts)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    EXPECT_EQ(control->removeClients(setOf({ 7, 8 })), 2);
    EXPECT_EQ(control->mClientsRemoved, 2);
    EXPECT_EQ(control->mCurrentClients.sum(), 0);
}

TEST(SharedClientControl, ReadySubscriberOutsideTheCurrentSetIsInconsistent)
{
    SmartPtr<SharedClientControl> control = controlFor32();
    EXPECT_TRUE(control->checkConsistency());
    control->mReadyClients.Set(4u, 0u);
    EXPECT_FALSE(control->checkConsistency());
    connect(*control, 4);
    control->AddClients(setOf({ 4 }));
    EXPECT_TRUE(control->checkConsistency());
}

TEST(SharedClientControl, RecordsAreFreedWithTheControl)
{
    int const destroyed = SharedClientControl::gDestroyed;
    {
        SmartPtr<SharedClientControl> control = controlFor32();
        connect(*control, 0);
        connect(*control, 1);
        control->AddClients(setOf({ 0 }));
    }
    // The sanitizer build sees the two records leak if the destructor forgets one table.
    EXPECT_EQ(SharedClientControl::gDestroyed, destroyed + 1);
}

TEST(SharedClientControl, SendSmoothingDecaysByOneTwentyEightieths)
{
    SharedClientControl::SpeedGroupState group;
    group.mLastSendTime = 1000;
    group.recordSend(1280, 2000);
    EXPECT_EQ(group.mSmoothedInterval, 1000);
    EXPECT_EQ(group.mSmoothedBytes, 1280);
    group.recordSend(256, 2512);
    EXPECT_EQ(group.mSmoothedInterval, 1000 * 125 / 128 + 512);
    EXPECT_EQ(group.mSmoothedBytes, 1280 * 125 / 128 + 256);
    EXPECT_EQ(group.mSendCount, 2);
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

    for (int index : { 0, 1 })
        connect(*control, index);
    control->AddClients(setOf({ 0, 1 }));
    control->removeClients(setOf({ 9 }));
    control->mSpeedGroupChanges = 4;
    // Past what a signed 32-bit counter holds.
    control->mDataIn = 5000000000u;
    control->mReceivedSingleRows = 12;
    control->mReceivedMultipleRows = 3;
    std::ostringstream counted;
    counted << *control;
    EXPECT_EQ(counted.str(),
        "received Bytes: 5000000000\nsend Bytes: ??\n"
        "Clients, added: 2, removed: 1, current: 2, switched speed-group: 4\n"
        "received single rows: 12, received multiple rows: 3\n");
}

} // namespace
