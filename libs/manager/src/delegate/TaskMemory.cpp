#include "delegate/TaskMemory.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define HX_TASK_MEMORY_RECYCLES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HX_TASK_MEMORY_RECYCLES 0
#endif
#endif
#ifndef HX_TASK_MEMORY_RECYCLES
#define HX_TASK_MEMORY_RECYCLES 1
#endif

namespace hx::delegate::task_memory {

namespace {

constexpr std::size_t cGranule = 64; // also the alignment of blocks: a block of n granules spans n cache lines
constexpr std::size_t cClasses = 8; // blocks of 64, 128, ... 512 bytes
constexpr uint32_t cBatch = 32; // blocks moved between a thread's cache and the stock at once
constexpr std::size_t cStockBatches = 64; // per size class; beyond that batches are freed

struct FreeBlock {
    FreeBlock* next;
};

std::size_t classOf(std::size_t size)
{
    return size == 0 ? 0 : (size - 1) / cGranule;
}

std::size_t classSize(std::size_t sizeClass)
{
    return (sizeClass + 1) * cGranule;
}

constexpr std::align_val_t cAlignment { cGranule };

void* newBlock(std::size_t sizeClass)
{
    return ::operator new(classSize(sizeClass), cAlignment);
}

void deleteBlock(void* block)
{
    ::operator delete(block, cAlignment);
}

void freeChain(FreeBlock* chain)
{
    while (chain) {
        FreeBlock* next = chain->next;
        deleteBlock(chain);
        chain = next;
    }
}

// Batches of free blocks, each a chain of cBatch blocks.
struct Stock {
    std::mutex lock;
    std::vector<FreeBlock*> batches;
};

// Never destroyed: threads may free tasks while the process exits.
Stock* stocks()
{
    static Stock* instance = [] {
        Stock* made = new Stock[cClasses];
        for (std::size_t sizeClass = 0; sizeClass < cClasses; ++sizeClass) {
            made[sizeClass].batches.reserve(cStockBatches);
        }
        return made;
    }();
    return instance;
}

// The calling thread's free blocks. Trivially destructible, so that the hot paths read it without
// an initialisation guard; CacheFlush frees its blocks when the thread ends.
struct Cache {
    FreeBlock* head[cClasses];
    uint32_t count[cClasses];
    bool flushRegistered;
    bool gone; // the thread is ending: no more caching

    // Takes one batch from the stock; false when the stock has none.
    bool refill(std::size_t sizeClass);
    // Moves the cBatch most recently freed blocks to the stock, or frees them when it is full.
    void spill(std::size_t sizeClass);
    // Before the cache holds its first block: its blocks are freed when the thread ends.
    void registerFlush();
};

constinit thread_local Cache tCache {};

struct CacheFlush {
    bool armed = false;
    ~CacheFlush()
    {
        tCache.gone = true;
        for (std::size_t sizeClass = 0; sizeClass < cClasses; ++sizeClass) {
            freeChain(tCache.head[sizeClass]);
            tCache.head[sizeClass] = nullptr;
            tCache.count[sizeClass] = 0;
        }
    }
};

thread_local CacheFlush tCacheFlush;

void Cache::registerFlush()
{
    flushRegistered = true;
    // The first use constructs it and registers its destructor for this thread's exit.
    tCacheFlush.armed = true;
}

bool Cache::refill(std::size_t sizeClass)
{
    if (!flushRegistered) {
        registerFlush();
    }
    Stock& stock = stocks()[sizeClass];
    std::lock_guard lock(stock.lock);
    if (stock.batches.empty()) {
        return false;
    }
    head[sizeClass] = stock.batches.back();
    count[sizeClass] = cBatch;
    stock.batches.pop_back();
    return true;
}

void Cache::spill(std::size_t sizeClass)
{
    FreeBlock* chain = head[sizeClass];
    FreeBlock* last = chain;
    for (uint32_t i = 1; i < cBatch; ++i) {
        last = last->next;
    }
    head[sizeClass] = last->next;
    count[sizeClass] -= cBatch;
    last->next = nullptr;
    {
        Stock& stock = stocks()[sizeClass];
        std::lock_guard lock(stock.lock);
        if (stock.batches.size() < cStockBatches) {
            stock.batches.push_back(chain);
            return;
        }
    }
    freeChain(chain);
}

// Whether freed blocks are kept for reuse in this build.
constexpr bool recycles()
{
    return HX_TASK_MEMORY_RECYCLES != 0;
}

} // namespace

void* allocate(std::size_t size)
{
    std::size_t sizeClass = classOf(size);
    if (!recycles() || sizeClass >= cClasses) {
        return ::operator new(size);
    }
    Cache& cache = tCache;
    if (cache.head[sizeClass] == nullptr && (cache.gone || !cache.refill(sizeClass))) {
        return newBlock(sizeClass);
    }
    FreeBlock* block = cache.head[sizeClass];
    FreeBlock* next = block->next;
    cache.head[sizeClass] = next;
    --cache.count[sizeClass];
    // Freed blocks mostly come from another thread, which still holds their cache lines: ask for
    // the next block's lines now, so that they are here by the time it is constructed.
    if (next) {
        for (std::size_t offset = 0; offset < classSize(sizeClass); offset += cGranule) {
            __builtin_prefetch(reinterpret_cast<char*>(next) + offset, 1);
        }
    }
    return block;
}

void release(void* block, std::size_t size) noexcept
{
    std::size_t sizeClass = classOf(size);
    Cache& cache = tCache;
    if (block == nullptr || !recycles() || sizeClass >= cClasses) {
        ::operator delete(block);
        return;
    }
    if (cache.gone) {
        deleteBlock(block);
        return;
    }
    if (!cache.flushRegistered) {
        cache.registerFlush();
    }
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = cache.head[sizeClass];
    cache.head[sizeClass] = freed;
    if (++cache.count[sizeClass] >= 2 * cBatch) {
        cache.spill(sizeClass);
    }
}

} // namespace hx::delegate::task_memory
