#include "block_device/BlockDeviceStreamRead.h"

#include "block_device/StreamBlock.h"

#include <algorithm>

namespace service::block_device {

bool BlockDeviceStreamPendingRead::fits(uint32_t offset, uint32_t length)
{
    return length != 0 && uint64_t(offset) + length <= cMaxRangeEnd;
}

BlockDeviceStreamPendingRead::BlockDeviceStreamPendingRead(int requestId, uint32_t offset, uint32_t length)
    : mRequestId(requestId)
    , mFirstBlock(offset / cBlockBytes)
    , mEndBlock(uint32_t((uint64_t(offset) + length + cBlockBytes - 1) / cBlockBytes))
    , mBlocksMissing(int(mEndBlock - mFirstBlock))
    , mOffset(offset)
    , mLength(length)
    , mCompleted(mEndBlock - mFirstBlock, false)
{
}

hx::ErrorID BlockDeviceStreamPendingRead::append(
    uint32_t block, hx::mem::MemoryAtomList const& data, bool compressed, bool first, bool last)
{
    if (block < mFirstBlock || block >= mEndBlock || mCompleted[block - mFirstBlock])
        return hx::NoError;
    if (hx::ErrorID const error = mBlocks.append(block, data, compressed, first, last); error != hx::NoError)
        return error;
    if (last) {
        mCompleted[block - mFirstBlock] = true;
        --mBlocksMissing;
    }
    return hx::NoError;
}

std::pair<uint32_t, uint32_t> BlockDeviceStreamPendingRead::getRequestProgress() const
{
    uint32_t const blocks = mEndBlock - mFirstBlock;
    uint32_t const arrived = blocks - uint32_t(mBlocksMissing);
    return { std::min(mLength, arrived * cBlockBytes), blocks * cBlockBytes };
}

hx::ErrorID BlockDeviceStreamPendingRead::move(hx::mem::MemoryAtomList& out)
{
    hx::mem::MemoryAtomList joined;
    if (hx::ErrorID const error = mBlocks.move(joined); error != hx::NoError)
        return error;
    joined.pop_front(std::min(joined.size(), mOffset - mFirstBlock * cBlockBytes));
    if (joined.size() > mLength)
        joined.pop_back(joined.size() - mLength);
    out.push_back(joined);
    return hx::NoError;
}

} // namespace service::block_device
