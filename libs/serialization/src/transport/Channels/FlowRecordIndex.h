// sl::FlowRecordIndex: what flow control looks up in its records on every acknowledgement, kept
// beside the records so that no look-up walks them. It mirrors the records' order (position 0 is
// the newest) and answers, each in a few steps however many packages are in flight:
// - the newest record with a package id (a table from id to ring slot, checked against the slot),
// - the newest record whose peer receipt, as unsigned 64-bit, lies in [1, a bound] (a min tree of
//   receipt - 1 over the ring, searched from the newest slot),
// - the total size of a run of neighbouring records (running sums taken when each was added).
//
// Records are added at the newest end and removed only at the oldest end, as flow control does.
// The ring doubles when full, from 64 slots up to what the records hold; the id table (128 KiB) is
// made with the first record, so a channel that records nothing costs nothing.
//
// Thread rule: none of its own; flow control calls it on its owner thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sl {

class FlowRecordIndex {
public:
    static constexpr size_t npos = SIZE_MAX;
    // Slots are kept as 16-bit numbers in the id table.
    static constexpr size_t cMostRecords = size_t { 1 } << 16;

    size_t size() const { return mCount; }
    // A new newest record, not yet acknowledged.
    void addNewest(uint16_t packageId, uint32_t size);
    void removeOldest(size_t count);

    // Position of the newest record with this id, or npos.
    size_t find(uint16_t packageId) const;
    void setPeerReceipt(size_t position, int64_t peerReceiptMs);
    // Position of the newest record whose peer receipt ms is at least 1 and at most `latestMs`,
    // both taken as unsigned 64-bit; npos if none.
    size_t newestReceivedBy(int64_t latestMs) const;
    // Total size of the records at positions newer..older (newer <= older), modulo 2^64.
    uint64_t sizeOfRun(size_t newer, size_t older) const;

private:
    size_t slotOf(size_t position) const { return (mNewestSlot - position) & (capacity() - 1); }
    size_t positionOf(size_t slot) const { return (mNewestSlot - slot) & (capacity() - 1); }
    size_t capacity() const { return mIds.size(); }
    void grow();
    void setKey(size_t slot, uint64_t key);
    size_t highestAtMost(size_t node, size_t nodeLow, size_t nodeHigh, size_t low, size_t high, uint64_t bound) const;

    size_t mCount = 0;
    size_t mNewestSlot = 0;
    // Sum of the sizes of every record ever added.
    uint64_t mTotalSize = 0;
    std::vector<uint16_t> mIds;
    // Per slot: the running total before its record was added.
    std::vector<uint64_t> mSizeBefore;
    // Min tree over the slots' keys (peer receipt - 1, wrapping): node 1 is the root, slot s the
    // leaf capacity + s.
    std::vector<uint64_t> mKeys;
    std::vector<uint16_t> mSlotOfId;
};

} // namespace sl
