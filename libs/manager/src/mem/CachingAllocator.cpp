/*
 * Serves equal elements out of malloc'd chunks, with a bit grid naming the free ones, and falls
 * back to the heap for objects that do not fit. An allocation picks the lowest free bit and brings
 * in a chunk only when no bit is set; a release sets the bit again and may give the whole chunk
 * back. The thread stock's functions run these steps in batches under one hold of the pool's lock,
 * which each step takes again itself, so that lock must be re-entrant. Pools link themselves into
 * a process-wide list, which the global statistics walk.
 */
#include "mem/CachingAllocator.h"

#include "FullLog.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace hx::mem {

CachingAllocatorBase::GlobalStatistic const CachingAllocatorBase::mGlobalVirtualAllocatedMemory {
    &Pool::mLocalVirtualAllocatedMemory
};
CachingAllocatorBase::GlobalStatistic const CachingAllocatorBase::mGlobalAllocatedMemory {
    &Pool::mLocalAllocatedMemory
};
CachingAllocatorBase::GlobalStatistic const CachingAllocatorBase::mGlobalVirtualAllocatedBlocks {
    &Pool::mLocalVirtualAllocatedBlocks
};
CachingAllocatorBase::GlobalStatistic const CachingAllocatorBase::mGlobalAllocatedBlocks {
    &Pool::mLocalAllocatedBlocks
};

namespace {

using Header = CachingAllocatorBase::Header;

constexpr size_t cHeaderSize = 8;
// Counted per element handed out, whatever the element's size.
constexpr int32_t cAllocatedMemoryPerElement = 12;
// The header row of an object that lives on the heap, outside every chunk.
constexpr int32_t cHeapRow = -1;
// Repeats the class's protected cFreeMark, which the free functions here cannot reach; the two
// values must agree.
constexpr int32_t cFreeMark = int32_t(0x80000000u);

std::atomic<CachingAllocatorBase::Pool*> gPools { nullptr };

// A pool's counters change only under its lock, so a plain store suffices; readers still see
// whole values.
void addToPoolCounter(std::atomic<int32_t>& local, int32_t delta)
{
    local.store(local.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

// Brings chunk memory into a reserved row (growing the grid by `growth` rows first when no row is
// free) and marks all its elements free. Returns the row.
int32_t bringInChunk(CachingAllocatorBase::Pool& pool, int32_t growth, int32_t chunkSize)
{
    StatBitArray& grid = pool.mAvailableBlocks;
    // With growth 4, the first call reserves rows 0 to 3, fills row 0 and leaves 3 rows waiting,
    // row 1 next.
    if (pool.mNotAllocatedChunks == 0) {
        int32_t const row = grid.size().y;
        grid.Resize(Point { pool.mElementsPerChunk, row + growth });
        pool.mRowsWithFree.Resize(Point { row + growth, 1 }, false, nullptr);
        pool.mAllocatedChunks.resize(size_t(row + growth), nullptr);
        pool.mNotAllocatedChunks = growth;
        pool.mNextNotAllocatedChunk = row;
    }
    int32_t const row = pool.mNextNotAllocatedChunk;
    auto* chunk = static_cast<unsigned char*>(std::malloc(size_t(chunkSize)));
    // Nothing but the empty rows has changed so far, so the pool stays usable after a failed
    // malloc.
    if (!chunk)
        throw std::bad_alloc();
    pool.mAllocatedChunks[size_t(row)] = chunk;
    addToPoolCounter(pool.mLocalVirtualAllocatedMemory, chunkSize);
    addToPoolCounter(pool.mLocalVirtualAllocatedBlocks, pool.mElementsPerChunk);
    for (int32_t column = 0; column < pool.mElementsPerChunk; ++column)
        *reinterpret_cast<Header*>(chunk + size_t(column) * size_t(pool.mSingleElementSize))
            = Header { row, column | cFreeMark };
    grid.Set(Rect { 0, row, pool.mElementsPerChunk, row + 1 });
    pool.mRowsWithFree.Set(unsigned(row), 0);
    pool.mLowestFree = Point { 0, row };

    if (--pool.mNotAllocatedChunks == 0) {
        pool.mNextNotAllocatedChunk = -1;
    } else {
        // mNextNotAllocatedChunk was the lowest row without a chunk, so the next one can only lie
        // above; the count just tested guarantees there is one.
        int32_t next = row + 1;
        while (pool.mAllocatedChunks[size_t(next)] != nullptr)
            ++next;
        pool.mNextNotAllocatedChunk = next;
    }
    return row;
}

// The lowest free element at or after `from`; the pool has one.
Point lowestFreeFrom(CachingAllocatorBase::Pool const& pool, Point from)
{
    BitArray const& grid = pool.mAvailableBlocks.grid();
    if (from.y < grid.size().y) {
        int64_t const column = grid.nextSetBit(from.y, from.x);
        if (column >= 0)
            return Point { int32_t(column), from.y };
    }
    auto const row = int32_t(pool.mRowsWithFree.nextSetBit(0, int64_t(from.y) + 1));
    return Point { int32_t(grid.nextSetBit(row, 0)), row };
}

// The header's column of -1 has the free mark's bit set too, so markReleased has to test the row
// before the mark.
void* heapObject(size_t size)
{
    void* memory = std::malloc(cHeaderSize + size);
    if (!memory)
        throw std::bad_alloc();
    *static_cast<Header*>(memory) = Header { cHeapRow, cHeapRow };
    return static_cast<unsigned char*>(memory) + cHeaderSize;
}

} // namespace

CachingAllocatorBase::Pool::Pool()
    : mNextPool(gPools.load(std::memory_order_relaxed))
{
    // A failed exchange reloads mNextPool with the current head, so the loop needs no body. The
    // release order lets a reader that finds this pool see it fully built.
    while (!gPools.compare_exchange_weak(mNextPool, this, std::memory_order_release, std::memory_order_relaxed)) { }
}

int32_t CachingAllocatorBase::GlobalStatistic::load() const
{
    // Summed modulo 2^32, as one shared 32-bit counter would have wrapped.
    uint32_t sum = 0;
    for (Pool const* pool = gPools.load(std::memory_order_acquire); pool; pool = pool->mNextPool)
        sum += uint32_t((pool->*mFigure).load(std::memory_order_relaxed));
    return int32_t(sum);
}

void CachingAllocatorBase::elementOf(void const* object, int32_t& row, int32_t& column)
{
    Header const* header = headerOf(object);
    row = header->row;
    column = header->row == cHeapRow ? cHeapRow : header->column & ~cFreeMark;
}

void* CachingAllocatorBase::allocate(Pool& pool, size_t size, int32_t growth, int32_t chunkSize)
{
    threading::ScopedLock hold(pool.mLock);
    // The first size asked for fixes the element size for good: 24 bytes give (24 + 19) & ~7 = 40,
    // and a 16350-byte chunk then holds 408 elements.
    if (pool.mSingleElementSize < 0) {
        // The object and its header, rounded up to whole 8-byte steps.
        pool.mSingleElementSize = int32_t((size + 19) & ~size_t(7));
        pool.mElementsPerChunk = chunkSize / pool.mSingleElementSize;
    }
    // A 40-byte element takes objects of up to 32 bytes. When a chunk cannot hold even one
    // element, every object of the pool goes to the heap.
    if (size + cHeaderSize > size_t(pool.mSingleElementSize) || pool.mElementsPerChunk < 1)
        return heapObject(size);

    StatBitArray& grid = pool.mAvailableBlocks;
    if (grid.sum() == 0)
        bringInChunk(pool, growth, chunkSize);
    Point const candidate = lowestFreeFrom(pool, pool.mLowestFree);
    grid.Reset(unsigned(candidate.x), unsigned(candidate.y));
    // A row's bit must go with its last free element, or lowestFreeFrom would pick a full row and
    // find nothing in it.
    if (grid.rowCounts()[size_t(candidate.y)] == 0)
        pool.mRowsWithFree.Reset(unsigned(candidate.y), 0);
    // The candidate is now taken, but the hint need only lie at or before the lowest free element,
    // and everything before it is taken.
    pool.mLowestFree = candidate;
    addToPoolCounter(pool.mLocalAllocatedMemory, cAllocatedMemoryPerElement);
    addToPoolCounter(pool.mLocalAllocatedBlocks, 1);
    unsigned char* element
        = pool.mAllocatedChunks[size_t(candidate.y)] + size_t(candidate.x) * size_t(pool.mSingleElementSize);
    reinterpret_cast<Header*>(element)->column = candidate.x;
    return element + cHeaderSize;
}

void* CachingAllocatorBase::refillAndTake(
    Pool& pool, ThreadStock& stock, size_t size, int32_t growth, int32_t chunkSize)
{
    threading::ScopedLock hold(pool.mLock);
    void* first = allocate(pool, size, growth, chunkSize);
    if (headerOf(first)->row == cHeapRow)
        return first;
    stock.objectRoom = uint32_t(pool.mSingleElementSize) - uint32_t(cHeaderSize);
    // Only elements already free: a chunk is still brought in only when an allocation finds none.
    int32_t const more
        = std::min({ stock.capacity / 2 - 1, stock.capacity - stock.count, pool.mAvailableBlocks.sum() });
    // Taken lowest first and stacked so that the lowest comes off first.
    for (int32_t i = more - 1; i >= 0; --i) {
        // This cannot reach the heap or bring in a chunk: the size has just fitted and `more` is
        // within the free count. With capacity 64 and an empty stock, up to 31 elements go in.
        void* object = allocate(pool, size, growth, chunkSize);
        // allocate cleared the mark; a waiting element needs it back so that a second release is
        // still refused.
        headerOf(object)->column |= cFreeMark;
        stock.elements[stock.count + i] = object;
    }
    stock.count += std::max(more, 0);
    return first;
}

void CachingAllocatorBase::giveBack(Pool& pool, ThreadStock& stock, int32_t n, int32_t growth, int32_t chunkSize)
{
    if (n <= 0)
        return;
    {
        threading::ScopedLock hold(pool.mLock);
        for (int32_t i = 0; i < n; ++i)
            release(pool, stock.elements[i], growth, chunkSize);
    }
    // The newest elements slide down to the bottom and stay with the thread; a forward copy suits
    // this overlap, as its target lies below its source.
    std::copy(stock.elements + n, stock.elements + stock.count, stock.elements);
    stock.count -= n;
}

void CachingAllocatorBase::releaseHeapObject(void* object)
{
    std::free(headerOf(object));
}

void CachingAllocatorBase::refuseSecondRelease(Header header)
{
    HX_LOG(LogError) << "released a free element, row " << header.row << ", column " << (header.column & ~cFreeMark)
                     << std::endl;
}

void CachingAllocatorBase::release(Pool& pool, void* object, int32_t growth, int32_t chunkSize)
{
    // Copied out first, since the chunk holding the header may be freed below.
    Header header = *headerOf(object);
    header.column &= ~cFreeMark;
    threading::ScopedLock hold(pool.mLock);
    StatBitArray& grid = pool.mAvailableBlocks;
    // The element's mark refuses a second release before it gets here; the grid must agree.
    if (grid.Set(unsigned(header.column), unsigned(header.row)) == 0) {
        refuseSecondRelease(header);
        return;
    }
    int32_t const perChunk = pool.mElementsPerChunk;
    // Only this element's row is tested. With growth 2 and 408 elements per chunk, a wholly free
    // row goes back once at least 817 elements are free, which leaves 409 or more.
    if (grid.sum() > growth * perChunk && grid.rowCounts()[size_t(header.row)] == perChunk) {
        // Clearing the bits keeps allocate away from the freed chunk. mLowestFree may stay: taking
        // free elements away can only move the lowest one up.
        grid.Reset(Rect { 0, header.row, perChunk, header.row + 1 });
        pool.mRowsWithFree.Reset(unsigned(header.row), 0);
        // Keeps this the lowest row without a chunk, which bringInChunk's upward search relies on.
        if (pool.mNextNotAllocatedChunk == -1 || pool.mNextNotAllocatedChunk > header.row)
            pool.mNextNotAllocatedChunk = header.row;
        ++pool.mNotAllocatedChunks;
        std::free(pool.mAllocatedChunks[size_t(header.row)]);
        pool.mAllocatedChunks[size_t(header.row)] = nullptr;
        addToPoolCounter(pool.mLocalVirtualAllocatedMemory, -chunkSize);
        addToPoolCounter(pool.mLocalVirtualAllocatedBlocks, -perChunk);
    } else {
        pool.mRowsWithFree.Set(unsigned(header.row), 0);
        Point const lowest = pool.mLowestFree;
        if (header.row < lowest.y || (header.row == lowest.y && header.column < lowest.x))
            pool.mLowestFree = Point { header.column, header.row };
    }
    addToPoolCounter(pool.mLocalAllocatedMemory, -cAllocatedMemoryPerElement);
    addToPoolCounter(pool.mLocalAllocatedBlocks, -1);
}

CachingAllocatorBase::PoolState CachingAllocatorBase::state(Pool& pool)
{
    // The counters change only under this lock, so the figures agree with one another: held plus
    // mNotAllocatedChunks equals the number of rows.
    threading::ScopedLock hold(pool.mLock);
    int32_t held = 0;
    for (unsigned char* chunk : pool.mAllocatedChunks)
        held += chunk != nullptr;
    return PoolState { pool.mAvailableBlocks.size().y, pool.mElementsPerChunk, pool.mSingleElementSize,
        pool.mAvailableBlocks.sum(), pool.mNotAllocatedChunks, pool.mNextNotAllocatedChunk, held,
        pool.mLocalVirtualAllocatedMemory.load(), pool.mLocalVirtualAllocatedBlocks.load(),
        pool.mLocalAllocatedMemory.load(), pool.mLocalAllocatedBlocks.load() };
}

} // namespace hx::mem
