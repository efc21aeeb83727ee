#include "transport/Channels/FlowRecordIndex.h"

#include <algorithm>
#include <cassert>

namespace sl {

namespace {

constexpr size_t cFirstCapacity = 64;
constexpr uint64_t cNoKey = UINT64_MAX;

} // namespace

void FlowRecordIndex::grow()
{
    size_t const oldCapacity = capacity();
    size_t const newCapacity = std::max(cFirstCapacity, oldCapacity * 2);
    assert(newCapacity <= cMostRecords);
    std::vector<uint16_t> ids(newCapacity);
    std::vector<uint64_t> sizeBefore(newCapacity);
    std::vector<uint64_t> keys(newCapacity * 2, cNoKey);
    // The oldest record moves to slot 0, the newest to slot count - 1.
    for (size_t position = 0; position < mCount; ++position) {
        size_t const from = slotOf(position);
        size_t const to = mCount - 1 - position;
        ids[to] = mIds[from];
        sizeBefore[to] = mSizeBefore[from];
        keys[newCapacity + to] = mKeys[oldCapacity + from];
    }
    for (size_t node = newCapacity - 1; node >= 1; --node) {
        keys[node] = std::min(keys[2 * node], keys[2 * node + 1]);
    }
    mIds.swap(ids);
    mSizeBefore.swap(sizeBefore);
    mKeys.swap(keys);
    mNewestSlot = (mCount - 1) & (newCapacity - 1);
    if (mSlotOfId.empty()) {
        mSlotOfId.resize(size_t { UINT16_MAX } + 1);
    }
    // From the oldest to the newest, so that a repeated id ends at its newest record.
    for (size_t slot = 0; slot < mCount; ++slot) {
        mSlotOfId[mIds[slot]] = static_cast<uint16_t>(slot);
    }
}

void FlowRecordIndex::setKey(size_t slot, uint64_t key)
{
    size_t node = capacity() + slot;
    mKeys[node] = key;
    for (node /= 2; node >= 1; node /= 2) {
        uint64_t const lower = std::min(mKeys[2 * node], mKeys[2 * node + 1]);
        if (mKeys[node] == lower) {
            break;
        }
        mKeys[node] = lower;
    }
}

void FlowRecordIndex::addNewest(uint16_t packageId, uint32_t size)
{
    if (mCount == capacity()) {
        grow();
    }
    mNewestSlot = (mNewestSlot + 1) & (capacity() - 1);
    mIds[mNewestSlot] = packageId;
    mSizeBefore[mNewestSlot] = mTotalSize;
    mTotalSize += size;
    // Not yet acknowledged: the receipt is -1.
    setKey(mNewestSlot, cNoKey - 1);
    mSlotOfId[packageId] = static_cast<uint16_t>(mNewestSlot);
    ++mCount;
}

void FlowRecordIndex::removeOldest(size_t count)
{
    assert(count <= mCount);
    mCount -= count;
}

size_t FlowRecordIndex::find(uint16_t packageId) const
{
    if (mCount == 0) {
        return npos;
    }
    // The table may still name a slot whose record is gone or was replaced by another id's.
    size_t const slot = mSlotOfId[packageId];
    size_t const position = positionOf(slot);
    return position < mCount && mIds[slot] == packageId ? position : npos;
}

void FlowRecordIndex::setPeerReceipt(size_t position, int64_t peerReceiptMs)
{
    setKey(slotOf(position), static_cast<uint64_t>(peerReceiptMs) - 1);
}

size_t FlowRecordIndex::highestAtMost(
    size_t node, size_t nodeLow, size_t nodeHigh, size_t low, size_t high, uint64_t bound) const
{
    if (nodeHigh < low || high < nodeLow || mKeys[node] > bound) {
        return npos;
    }
    if (nodeLow == nodeHigh) {
        return nodeLow;
    }
    size_t const middle = (nodeLow + nodeHigh) / 2;
    size_t const found = highestAtMost(2 * node + 1, middle + 1, nodeHigh, low, high, bound);
    return found != npos ? found : highestAtMost(2 * node, nodeLow, middle, low, high, bound);
}

size_t FlowRecordIndex::newestReceivedBy(int64_t latestMs) const
{
    // With the key receipt - 1, "1 <= receipt <= latest" is "key <= latest - 1" for any latest but 0.
    auto const latest = static_cast<uint64_t>(latestMs);
    if (mCount == 0 || latest == 0) {
        return npos;
    }
    uint64_t const bound = latest - 1;
    size_t const last = capacity() - 1;
    size_t const oldestSlot = slotOf(mCount - 1);
    size_t found = npos;
    if (oldestSlot <= mNewestSlot) {
        found = highestAtMost(1, 0, last, oldestSlot, mNewestSlot, bound);
    } else {
        // The live slots wrap: those up to the newest slot are the newer ones.
        found = highestAtMost(1, 0, last, 0, mNewestSlot, bound);
        if (found == npos) {
            found = highestAtMost(1, 0, last, oldestSlot, last, bound);
        }
    }
    return found == npos ? npos : positionOf(found);
}

uint64_t FlowRecordIndex::sizeOfRun(size_t newer, size_t older) const
{
    uint64_t const after = newer == 0 ? mTotalSize : mSizeBefore[slotOf(newer - 1)];
    return after - mSizeBefore[slotOf(older)];
}

} // namespace sl
