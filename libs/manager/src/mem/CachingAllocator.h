// Pooled allocation for classes made and dropped at a high rate in one size (buffer atoms and
// blocks, message containers, screen tiles). A class T joins a pool by deriving from
// hx::mem::CachingAllocator<T, G, C>: its class operator new and delete then serve T's objects
// from chunks of C heap bytes, each cut into equal elements. A bit grid marks the free elements
// (one row per chunk, one column per element); allocation takes the lowest free element, and a
// chunk that is wholly free is given back to the heap once more than G chunks' worth of elements
// are free. Rows are reserved G at a time and keep their place for good.
//
// Each element starts with an 8-byte header (its row and column as two int32), the object follows
// at the next 8-byte boundary. Objects larger than the pool's element (a class derived from T)
// are taken from the heap with a header marking them, so they never overrun an element.
//
// Any thread: each instantiation has one lock held for all work on its pool; statistics are atomic
// counters. A process-wide figure is the sum of that figure over every pool, added up when read:
// a counter shared by all pools, written on every call, would cost more than the pool itself.
// A pool lives until the process ends; chunks still in use are never returned. Heap exhaustion
// throws std::bad_alloc, as operator new does.
#pragma once

#include "mem/StatBitArray.h"
#include "threading/Lockable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hx::mem {

class CachingAllocatorBase {
public:
    // One instantiation's pool.
    struct Pool {
        Pool();

        threading::Lockable mLock;
        StatBitArray mAvailableBlocks { Point {} };
        std::vector<unsigned char*> mAllocatedChunks;
        std::atomic<int32_t> mLocalVirtualAllocatedMemory { 0 };
        std::atomic<int32_t> mLocalVirtualAllocatedBlocks { 0 };
        // One bit per row that holds a free element: the walk to the lowest free element steps over
        // the rows of chunks given back 32 at a time, so a pool that once grew far stays quick.
        BitArray mRowsWithFree { Point {} };
        // At or before the lowest free element.
        Point mLowestFree {};
        std::atomic<int32_t> mLocalAllocatedMemory { 0 };
        std::atomic<int32_t> mLocalAllocatedBlocks { 0 };
        int32_t mSingleElementSize = -1;
        int32_t mElementsPerChunk = -1;
        int32_t mNotAllocatedChunks = 0;
        int32_t mNextNotAllocatedChunk = -1;
        // Every pool of the process, newest first; pools are never destroyed.
        Pool* mNextPool = nullptr;
    };

    // A process-wide statistic: one of the pools' own figures, summed over all pools.
    class GlobalStatistic {
    public:
        explicit constexpr GlobalStatistic(std::atomic<int32_t> Pool::*figure)
            : mFigure(figure)
        {
        }
        int32_t load() const;

    private:
        std::atomic<int32_t> Pool::*mFigure;
    };

    // Chunk bytes and chunk elements taken from the heap, and elements handed out (12 bytes
    // counted per element).
    static GlobalStatistic const mGlobalVirtualAllocatedMemory;
    static GlobalStatistic const mGlobalAllocatedMemory;
    static GlobalStatistic const mGlobalVirtualAllocatedBlocks;
    static GlobalStatistic const mGlobalAllocatedBlocks;

    // A consistent picture of one pool, taken under its lock.
    struct PoolState {
        int32_t rows;
        int32_t elementsPerChunk;
        int32_t singleElementSize;
        int32_t freeElements;
        int32_t notAllocatedChunks;
        int32_t nextNotAllocatedChunk;
        int32_t chunksHeld;
        int32_t localVirtualAllocatedMemory;
        int32_t localVirtualAllocatedBlocks;
        int32_t localAllocatedMemory;
        int32_t localAllocatedBlocks;
    };

    // The element of an object from a pool: its row (chunk) and column; row -1 for an object that
    // was too large for its pool's elements.
    static void elementOf(void const* object, int32_t& row, int32_t& column);

protected:
    static void* allocate(Pool& pool, size_t size, int32_t growth, int32_t chunkSize);
    static void release(Pool& pool, void* object, int32_t growth, int32_t chunkSize);
    static PoolState state(Pool& pool);
};

template <class T, int G, int C> class CachingAllocator : public CachingAllocatorBase {
    static_assert(G >= 1 && C >= 1, "a pool grows by at least one row of at least one byte");

public:
    static void* operator new(size_t size) { return allocate(pool(), size, G, C); }
    static void operator delete(void* object) { release(pool(), object, G, C); }

    static PoolState poolState() { return state(pool()); }

    // Holds the pool's lock for a run of allocations and releases on the calling thread: each of
    // them then only deepens the hold instead of taking the lock.
    class BulkHold {
    public:
        BulkHold()
            : mHold(&pool().mLock)
        {
        }

    private:
        threading::ScopedLock mHold;
    };

private:
    // Made on first use, thread-safe; never destroyed, so objects may still be released while
    // the process shuts down.
    static Pool& pool()
    {
        static Pool* p = new Pool;
        return *p;
    }
};

} // namespace hx::mem
