// Pooled allocation for classes made and dropped at a high rate in one size (buffer atoms and
// blocks, message containers, screen tiles). A class T joins a pool by deriving from
// hx::mem::CachingAllocator<T, G, C>: its class operator new and delete then serve T's objects
// from chunks of C heap bytes, each cut into equal elements. A bit grid marks the free elements
// (one row per chunk, one column per element); the pool hands out its lowest free element, and a
// chunk that is wholly free is given back to the heap once more than G chunks' worth of elements
// are free. Rows are reserved G at a time and keep their place for good.
//
// Each thread keeps a small stock of free elements per pool: new and delete take from and give to
// it without the pool's lock, and it is refilled (lowest elements first) and emptied half at a time
// under one hold of the lock. With a hundred transport threads allocating at once the single lock
// was the hot spot. Elements in a stock count as handed out in the pool's figures; a thread gives
// its stock back when it ends, or at once with returnThreadStock().
//
// Each element starts with an 8-byte header (its row and column as two int32; the column's top bit
// marks a free element, so a second release is refused wherever the element waits), the object
// follows at the next 8-byte boundary. Objects larger than the pool's element (a class derived
// from T) are taken from the heap with a header marking them, so they never overrun an element.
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

    // What precedes every object: its element's row and column.
    struct Header {
        int32_t row;
        int32_t column;
    };

    // The element of an object from a pool: its row (chunk) and column; row -1 for an object that
    // was too large for its pool's elements.
    static void elementOf(void const* object, int32_t& row, int32_t& column);

protected:
    // One thread's free elements of one pool, the most recently given on top. Plain data, so that
    // it stays readable while the thread's other thread-local objects are destroyed.
    struct ThreadStock {
        static constexpr int32_t cMostElements = 64;
        void* elements[cMostElements];
        int32_t count;
        // Elements it holds at most: fewer of a large class, so idle threads keep little memory.
        int32_t capacity;
        // Bytes an element holds after its header; 0 before the first refill.
        uint32_t objectRoom;
        uint8_t phase;
    };
    static constexpr uint8_t cStockUnused = 0;
    static constexpr uint8_t cStockInUse = 1;
    // Its thread is ending: allocations and releases go to the pool itself.
    static constexpr uint8_t cStockEnded = 2;

    static constexpr int32_t cFreeMark = int32_t(0x80000000u);
    static constexpr int32_t cHeapRow = -1;

    static Header* headerOf(void const* object)
    {
        return reinterpret_cast<Header*>(static_cast<unsigned char*>(const_cast<void*>(object)) - 8);
    }

    static void* takeFromStock(ThreadStock& stock)
    {
        void* object = stock.elements[--stock.count];
        headerOf(object)->column &= ~cFreeMark;
        return object;
    }
    // Marks a pooled element free; false when the object lived on the heap (freed here) or its
    // element was free already (refused and logged).
    static bool markReleased(void* object)
    {
        Header* header = headerOf(object);
        if (header->row == cHeapRow) {
            releaseHeapObject(object);
            return false;
        }
        if (header->column & cFreeMark) {
            refuseSecondRelease(*header);
            return false;
        }
        header->column |= cFreeMark;
        return true;
    }

    static void* allocate(Pool& pool, size_t size, int32_t growth, int32_t chunkSize);
    // For an element already marked free.
    static void release(Pool& pool, void* object, int32_t growth, int32_t chunkSize);
    // Takes one element and fills up to half the stock with the pool's free ones, lowest on top;
    // an object too large for the pool's elements comes from the heap instead.
    static void* refillAndTake(Pool& pool, ThreadStock& stock, size_t size, int32_t growth, int32_t chunkSize);
    // Gives the n elements longest in the stock back to the pool.
    static void giveBack(Pool& pool, ThreadStock& stock, int32_t n, int32_t growth, int32_t chunkSize);
    static void releaseHeapObject(void* object);
    static void refuseSecondRelease(Header header);
    static PoolState state(Pool& pool);
};

template <class T, int G, int C> class CachingAllocator : public CachingAllocatorBase {
    static_assert(G >= 1 && C >= 1, "a pool grows by at least one row of at least one byte");

public:
    static void* operator new(size_t size)
    {
        ThreadStock& stock = tStock;
        if (stock.count > 0 && size <= stock.objectRoom)
            return takeFromStock(stock);
        return allocateSlow(size);
    }
    static void operator delete(void* object)
    {
        if (!object || !markReleased(object))
            return;
        ThreadStock& stock = tStock;
        if (stock.phase == cStockInUse && stock.count < stock.capacity) {
            stock.elements[stock.count++] = object;
            return;
        }
        releaseSlow(object);
    }

    static PoolState poolState() { return state(pool()); }

    // Gives the calling thread's stock of this pool back to the pool.
    static void returnThreadStock()
    {
        ThreadStock& stock = tStock;
        giveBack(pool(), stock, stock.count, G, C);
    }

    // A thread's stock of this pool holds at most about this many bytes of elements.
    static constexpr size_t cMostStockBytes = 96 << 10;

private:
    // Made on first use, thread-safe; never destroyed, so objects may still be released while
    // the process shuts down.
    static Pool& pool()
    {
        static Pool* p = new Pool;
        return *p;
    }

    // Up to 64 elements, and no more than about 96 KiB of them: room for the blocks of a 64 KiB
    // message and its neighbours, so that making and dropping one keeps away from the pool.
    static constexpr int32_t stockCapacity()
    {
        constexpr size_t fits = cMostStockBytes / (sizeof(T) + 16);
        return int32_t(fits < 4 ? 4 : fits > size_t(ThreadStock::cMostElements) ? ThreadStock::cMostElements : fits);
    }

    static void startStock(ThreadStock& stock)
    {
        tStockReturn.arm();
        stock.capacity = stockCapacity();
        stock.phase = cStockInUse;
    }

    static void* allocateSlow(size_t size)
    {
        ThreadStock& stock = tStock;
        if (stock.phase == cStockUnused)
            startStock(stock);
        if (stock.phase == cStockEnded)
            return allocate(pool(), size, G, C);
        return refillAndTake(pool(), stock, size, G, C);
    }

    static void releaseSlow(void* object)
    {
        ThreadStock& stock = tStock;
        if (stock.phase == cStockUnused)
            startStock(stock);
        if (stock.phase == cStockEnded) {
            release(pool(), object, G, C);
            return;
        }
        if (stock.count == stock.capacity)
            giveBack(pool(), stock, stock.capacity / 2, G, C);
        stock.elements[stock.count++] = object;
    }

    // Gives the thread's stock back when the thread ends.
    struct StockReturn {
        void arm() { mArmed = true; }
        ~StockReturn()
        {
            if (mArmed)
                returnThreadStock();
            tStock.phase = cStockEnded;
        }
        bool mArmed = false;
    };

    static inline thread_local ThreadStock tStock {};
    static inline thread_local StockReturn tStockReturn;
};

} // namespace hx::mem
