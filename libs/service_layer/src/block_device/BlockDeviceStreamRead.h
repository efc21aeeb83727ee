// A byte range read through a file stream client: the blocks it covers arrive in pieces, each
// block once, and are joined, inflated and cut to the range when the last one is complete. The
// client knows the two classes as its PendingReadRequest and FinishedReadRequest.
//
// The range is checked before a read is made (fits): its end must leave the block after it within
// 32 bits. A piece of a block outside the range, or of a block already complete, is ignored: a
// peer that sends it cannot make the read finish early or count a block twice. A piece the block
// cannot take, or a block that does not inflate to a whole block, ends the read with
// sl_DataContentError and no data (the bounds are those of StreamBlock.h).
//
// Not locked: the client guards its reads with its object lock.
#pragma once

#include "ErrorID.h"
#include "block_device/BlockDeviceStreamCache.h"
#include "delegate/SmartPtr.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace service::block_device {

class BlockDeviceStreamPendingRead : public hx::smart_ptr::Obj {
public:
    // The furthest end a range may have: 2^32 - 65536, so that the block after it is a 32-bit number.
    static constexpr uint64_t cMaxRangeEnd = 4294901760u;

    // Whether a read of `length` bytes from `offset` can be made: not empty, and ending in bounds.
    static bool fits(uint32_t offset, uint32_t length);

    // A range that fits.
    BlockDeviceStreamPendingRead(int requestId, uint32_t offset, uint32_t length);

    // Adds a piece of a block: `first` starts the block, `last` completes it. NoError also for a
    // piece that is ignored; sl_DataContentError for one the block cannot take.
    hx::ErrorID append(uint32_t block, hx::mem::MemoryAtomList const& data, bool compressed, bool first, bool last);
    bool complete() const { return mBlocksMissing == 0; }
    // (bytes done, bytes in all): whole blocks arrived, at most the length; the blocks' bytes.
    std::pair<uint32_t, uint32_t> getRequestProgress() const;
    // Appends the range's bytes to `out` (fewer where the file ended first) and empties the blocks.
    // sl_DataContentError, nothing appended, when a block does not inflate to a whole block.
    hx::ErrorID move(hx::mem::MemoryAtomList& out);

    int const mRequestId;
    uint32_t const mFirstBlock;
    // The block after the last one.
    uint32_t const mEndBlock;
    int mBlocksMissing;
    uint32_t const mOffset;
    uint32_t const mLength;
    BlockDeviceStreamCache mBlocks;

private:
    // Per block of the range, whether its last piece came.
    std::vector<bool> mCompleted;
};

class BlockDeviceStreamFinishedRead : public hx::smart_ptr::Obj {
public:
    BlockDeviceStreamFinishedRead(hx::mem::MemoryAtomList data, hx::ErrorID error)
        : mData(std::move(data))
        , mError(error)
    {
    }

    // Uncompressed; empty when the read failed.
    hx::mem::MemoryAtomList mData;
    hx::ErrorID mError;
};

} // namespace service::block_device
