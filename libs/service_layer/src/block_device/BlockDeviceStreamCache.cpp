#include "block_device/BlockDeviceStreamCache.h"

#include "block_device/StreamBlock.h"
#include "time/Time.h"

#include <algorithm>
#include <vector>

namespace service::block_device {

namespace {

uint32_t blockBound(bool compressed)
{
    return compressed ? maxDeflatedBlockBytes() : cBlockBytes;
}

} // namespace

BlockDeviceStreamDataChunk::BlockDeviceStreamDataChunk(
    hx::mem::MemoryAtomList const& data, bool compressed, bool complete)
    : mLastAccessMs(hx::time::time_ms())
    , mCompressed(compressed)
    , mComplete(complete)
    , mData(data)
{
}

SmartPtr<BlockDeviceStreamDataChunk> BlockDeviceStreamCache::find(uint32_t block) const
{
    hx::threading::ScopedLock hold(*this);
    auto found = Blocks::find(block);
    return found == end() ? SmartPtr<DataChunk>() : found->second;
}

hx::ErrorID BlockDeviceStreamCache::append(
    uint32_t block, hx::mem::MemoryAtomList const& data, bool compressed, bool first, bool complete)
{
    hx::threading::ScopedLock hold(*this);
    auto found = Blocks::find(block);
    if (found == end()) {
        // A later piece alone would pass for the block's start.
        if (!first || data.size() > blockBound(compressed))
            return hx::sl_DataContentError;
        emplace(block, SmartPtr<DataChunk>(new DataChunk(data, compressed, complete)));
    } else {
        DataChunk& chunk = *found->second;
        chunk.mLastAccessMs = hx::time::time_ms();
        if (first) {
            mTotalBytes -= chunk.mData.size();
            chunk.mData = hx::mem::MemoryAtomList();
            chunk.mCompressed = compressed;
            chunk.mComplete = false;
        }
        // One block is one zlib stream or raw bytes, never both.
        if (compressed != chunk.mCompressed || uint64_t(chunk.mData.size()) + data.size() > blockBound(compressed)) {
            mTotalBytes -= chunk.mData.size();
            erase(found);
            return hx::sl_DataContentError;
        }
        hx::mem::MemoryAtomList piece(data);
        chunk.mData.push_back(piece);
        chunk.mComplete = complete;
    }
    mTotalBytes += data.size();
    return hx::NoError;
}

void BlockDeviceStreamCache::touch(uint32_t block)
{
    hx::threading::ScopedLock hold(*this);
    auto found = Blocks::find(block);
    if (found != end())
        found->second->mLastAccessMs = hx::time::time_ms();
}

uint64_t BlockDeviceStreamCache::clear()
{
    hx::threading::ScopedLock hold(*this);
    Blocks::clear();
    uint64_t const total = mTotalBytes;
    mTotalBytes = 0;
    return total;
}

uint64_t BlockDeviceStreamCache::freeContent(uint64_t bytes)
{
    hx::threading::ScopedLock hold(*this);
    std::vector<Blocks::iterator> byAge;
    byAge.reserve(size());
    for (auto it = begin(); it != end(); ++it)
        byAge.push_back(it);
    // Stable: the map's block order decides between equal times.
    std::stable_sort(byAge.begin(), byAge.end(),
        [](Blocks::iterator a, Blocks::iterator b) { return a->second->mLastAccessMs < b->second->mLastAccessMs; });
    uint64_t freed = 0;
    for (Blocks::iterator it : byAge) {
        if (freed >= bytes)
            break;
        if (!it->second->mComplete)
            continue;
        freed += it->second->mData.size();
        erase(it);
    }
    mTotalBytes -= freed;
    return freed;
}

hx::ErrorID BlockDeviceStreamCache::move(hx::mem::MemoryAtomList& out)
{
    hx::threading::ScopedLock hold(*this);
    hx::mem::MemoryAtomList joined;
    hx::ErrorID result = hx::NoError;
    for (auto const& entry : static_cast<Blocks const&>(*this)) {
        hx::mem::MemoryAtomList data(entry.second->mData);
        if (entry.second->mCompressed)
            result = inflateBlock(data);
        if (result != hx::NoError)
            break;
        joined.push_back(data);
    }
    clear();
    if (result == hx::NoError)
        out.push_back(joined);
    return result;
}

uint64_t BlockDeviceStreamCache::totalBytes() const
{
    hx::threading::ScopedLock hold(*this);
    return mTotalBytes;
}

} // namespace service::block_device
