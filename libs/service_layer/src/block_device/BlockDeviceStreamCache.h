// service::block_device::BlockDeviceStreamCache: the data of file-stream blocks in memory, by
// block number, each as it arrived: a deflated block stays deflated until move() joins the
// blocks. A stream's master keeps one to answer later reads of a block without asking the home,
// and gives least recently used blocks back when the stream object cache asks; a client keeps one
// per pending read to join that read's blocks in order. The stream remote object knows the two
// classes as its Cache and DataChunk.
//
// A block holds at most what one block can be (StreamBlock.h): a piece that would take it beyond,
// that continues a block the cache does not hold, or that mixes deflated and raw data is refused
// and the block dropped. The byte total is what the blocks hold (64-bit): a block started afresh
// or dropped gives its earlier bytes back at once, so a peer that sends one block again and again
// cannot make the total grow, and owners that count along follow it by its change.
//
// Every operation holds the cache's own recursive lock for its whole run. A chunk changes only
// under that lock, so whoever reads a found chunk holds the cache locked meanwhile. Owners take
// their object lock first, the cache's second. move() inflates with the calling thread's stream.
// Chunks share the atoms of the buffers they were given: only inflating copies bytes.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "mem/MemoryAtomList.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <map>

namespace service::block_device {

class BlockDeviceStreamDataChunk : public hx::smart_ptr::Obj {
public:
    // Shares the atoms of `data`; last used now.
    BlockDeviceStreamDataChunk(hx::mem::MemoryAtomList const& data, bool compressed, bool complete);

    // hx::time::time_ms of the last use: made, appended to, touched or joined.
    uint64_t mLastAccessMs;
    // mData is one zlib stream, inflated only when the blocks are joined.
    bool mCompressed;
    // The block's last piece has come.
    bool mComplete;
    hx::mem::MemoryAtomList mData;
};

class BlockDeviceStreamCache : private std::map<uint32_t, SmartPtr<BlockDeviceStreamDataChunk>>,
                               public hx::threading::Lockable {
public:
    using DataChunk = BlockDeviceStreamDataChunk;

    // The block's chunk, or null.
    SmartPtr<DataChunk> find(uint32_t block) const;
    // Adds one piece of a block: `first` starts the block afresh (a block sent again), `complete`
    // marks its last piece. sl_DataContentError, nothing added and the block dropped, for a piece
    // the block cannot take (see above).
    hx::ErrorID append(uint32_t block, hx::mem::MemoryAtomList const& data, bool compressed, bool first, bool complete);
    // Marks the block as used now; nothing for a block not held.
    void touch(uint32_t block);
    // Drops every block; answers the byte total it had and sets it to 0.
    uint64_t clear();
    // Drops complete blocks, least recently used first (ties in block order), until at least
    // `bytes` are freed or none is left; incomplete blocks stay. Answers the bytes freed.
    uint64_t freeContent(uint64_t bytes);
    // Appends the data of all blocks in block order to `out`, deflated ones inflated, and clears
    // the cache. sl_DataContentError, nothing appended (the cache cleared all the same), when a
    // block does not inflate to a whole block.
    hx::ErrorID move(hx::mem::MemoryAtomList& out);

    uint64_t totalBytes() const;

private:
    using Blocks = std::map<uint32_t, SmartPtr<DataChunk>>;

    uint64_t mTotalBytes = 0;
};

} // namespace service::block_device
