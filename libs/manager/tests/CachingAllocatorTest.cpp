/*
 * Exercises the pooled operator new and delete that a class gets from CachingAllocator, by asking
 * where an object landed and what the counters say. A pool is a table of rows with one chunk per
 * row, and an element is named by its row and its column in the chunk. Freed elements wait in a
 * stock of the thread until returnThreadStock hands them back, so the tests call it before they
 * read exact free counts. The counters are static, so tests use separate Probe tags or compare
 * with values read at the start.
 */
#include "mem/CachingAllocator.h"

#include "mem/MemoryAtom.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using hx::mem::CachingAllocator;
using hx::mem::CachingAllocatorBase;

// 136 bytes: elements of 152 bytes, 107 to a 16350-byte chunk. Each tag is its own pool.
template <int Tag> struct Probe : CachingAllocator<Probe<Tag>, 2, 16350> {
    // 107 * 152 = 16264 bytes fit into 16350, while a 108th element would need 16416.
    unsigned char payload[136];
};

std::pair<int32_t, int32_t> elementOf(void const* object)
{
    int32_t row = 0, column = 0;
    CachingAllocatorBase::elementOf(object, row, column);
    return { row, column };
}

// Pointers come back in allocation order, which lets tests match an index with an expected row and
// column. The caller owns the objects and deletes them.
template <class T> std::vector<T*> allocate(size_t n)
{
    std::vector<T*> objects;
    for (size_t i = 0; i < n; ++i)
        objects.push_back(new T);
    return objects;
}

TEST(CachingAllocator, FirstAllocationsReserveRowsAndTakeTheLowestElements)
{
    using P = Probe<1>;
    P* first = new P;
    // Moves elements waiting in the thread's stock back to the pool, so freeElements is exactly
    // 107 - 1 = 106 below.
    P::returnThreadStock();
    auto state = P::poolState();
    EXPECT_EQ(elementOf(first), (std::pair<int32_t, int32_t> { 0, 0 }));
    EXPECT_EQ(state.singleElementSize, 152);
    EXPECT_EQ(state.elementsPerChunk, 107);
    EXPECT_EQ(state.rows, 2);
    EXPECT_EQ(state.chunksHeld, 1);
    EXPECT_EQ(state.freeElements, 106);
    EXPECT_EQ(state.localVirtualAllocatedMemory, 16350);
    EXPECT_EQ(state.localVirtualAllocatedBlocks, 107);
    // Counted as 12 per element handed out, not as its 152 bytes.
    EXPECT_EQ(state.localAllocatedMemory, 12);
    EXPECT_EQ(state.localAllocatedBlocks, 1);

    P* second = new P;
    EXPECT_EQ(elementOf(second), (std::pair<int32_t, int32_t> { 0, 1 }));
    // Elements sit one element size apart, right after their headers.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(second) - reinterpret_cast<unsigned char*>(first), 152);

    // first, second and these 105 fill the 107 columns of row 0, so the next object opens row 1.
    // That one and the 106 after it fill row 1, and the next needs a third row: the table grows
    // from 2 rows to 4.
    auto rest = allocate<P>(105);
    P* inSecondChunk = new P;
    EXPECT_EQ(elementOf(inSecondChunk), (std::pair<int32_t, int32_t> { 1, 0 }));
    EXPECT_EQ(P::poolState().rows, 2);
    auto more = allocate<P>(106);
    P* grown = new P;
    EXPECT_EQ(elementOf(grown), (std::pair<int32_t, int32_t> { 2, 0 }));
    EXPECT_EQ(P::poolState().rows, 4);
    EXPECT_EQ(P::poolState().chunksHeld, 3);

    delete second;
    P* again = new P;
    EXPECT_EQ(elementOf(again), (std::pair<int32_t, int32_t> { 0, 1 }));

    for (P* p : rest)
        delete p;
    for (P* p : more)
        delete p;
    delete first;
    delete again;
    delete inSecondChunk;
    delete grown;
    P::returnThreadStock();
    EXPECT_EQ(P::poolState().localAllocatedBlocks, 0);
    EXPECT_EQ(P::poolState().localAllocatedMemory, 0);
}

// Three full rows hold 321 elements, and the threshold is 2 * 107 = 214 free ones. Freeing two
// rows reaches 214 and gives nothing back; freeing the third makes 321, one chunk goes, and 214
// remain.
TEST(CachingAllocator, WhollyFreeChunksReturnOnlyAboveTheThreshold)
{
    using P = Probe<2>;
    auto rows0 = allocate<P>(107), rows1 = allocate<P>(107), rows2 = allocate<P>(107);
    EXPECT_EQ(P::poolState().chunksHeld, 3);
    for (P* p : rows0)
        delete p;
    for (P* p : rows1)
        delete p;
    P::returnThreadStock();
    // 214 free elements: not more than 2 chunks' worth, so both free chunks stay.
    EXPECT_EQ(P::poolState().chunksHeld, 3);
    EXPECT_EQ(P::poolState().freeElements, 214);
    for (P* p : rows2)
        delete p;
    P::returnThreadStock();
    auto state = P::poolState();
    EXPECT_EQ(state.chunksHeld, 2);
    EXPECT_EQ(state.freeElements, 214);
    // Rows of the table without a chunk: 4 rows less 2 chunks held. nextNotAllocatedChunk is the
    // lowest such row, here 2, and moves to 3 once row 2 has a chunk again.
    EXPECT_EQ(state.notAllocatedChunks, 2);
    EXPECT_EQ(state.nextNotAllocatedChunk, 2);
    EXPECT_EQ(state.localVirtualAllocatedMemory, 2 * 16350);
    EXPECT_EQ(state.localVirtualAllocatedBlocks, 214);

    auto refill = allocate<P>(214);
    EXPECT_EQ(elementOf(refill.front()), (std::pair<int32_t, int32_t> { 0, 0 }));
    EXPECT_EQ(elementOf(refill.back()), (std::pair<int32_t, int32_t> { 1, 106 }));
    P* next = new P;
    EXPECT_EQ(elementOf(next), (std::pair<int32_t, int32_t> { 2, 0 }));
    EXPECT_EQ(P::poolState().rows, 4);
    EXPECT_EQ(P::poolState().nextNotAllocatedChunk, 3);
    delete next;
    for (P* p : refill)
        delete p;
}

TEST(CachingAllocator, AfterShrinkingTheLowestFreeElementIsFoundPastGivenBackRows)
{
    using P = Probe<6>;
    using Element = std::pair<int32_t, int32_t>;
    // 4280 objects fill 40 rows. The table keeps its 40 rows after the shrink although 38 have
    // lost their chunks, so the search for a free element has to pass over rows 0 to 37.
    auto grown = allocate<P>(40 * 107);
    EXPECT_EQ(P::poolState().chunksHeld, 40);
    // From the last row back: the two chunks kept are the last two rows, above 38 given back.
    for (auto it = grown.rbegin(); it != grown.rend(); ++it)
        delete *it;
    P::returnThreadStock();
    EXPECT_EQ(P::poolState().chunksHeld, 2);
    EXPECT_EQ(P::poolState().rows, 40);

    auto refill = allocate<P>(214);
    std::vector<Element> taken, expected;
    for (size_t i = 0; i < refill.size(); ++i) {
        taken.push_back(elementOf(refill[i]));
        // Index 150 gives row 38 + 1 = 39 and column 150 - 107 = 43, the element that is freed and
        // expected back below.
        expected.push_back(Element { int32_t(38 + i / 107), int32_t(i % 107) });
    }
    EXPECT_EQ(taken, expected);

    // Released elements are taken again lowest first, before a chunk is brought into row 0.
    delete refill[150];
    delete refill[5];
    P* low = new P;
    P* high = new P;
    P* fresh = new P;
    EXPECT_EQ(elementOf(low), (Element { 38, 5 }));
    EXPECT_EQ(elementOf(high), (Element { 39, 43 }));
    EXPECT_EQ(elementOf(fresh), (Element { 0, 0 }));

    // low and high took over the elements of the two deleted entries; storing them in those slots
    // lets the loop delete each live object once.
    refill[5] = low;
    refill[150] = high;
    for (P* p : refill)
        delete p;
    delete fresh;
    P::returnThreadStock();
    EXPECT_EQ(P::poolState().localAllocatedBlocks, 0);
}

// Whether the element waits in the thread's stock or is back in the pool, a second release changes
// nothing and the element is handed out once.
TEST(CachingAllocator, SecondReleaseOfAnElementIsRefused)
{
    using P = Probe<3>;
    for (bool backInPool : { false, true }) {
        SCOPED_TRACE(backInPool ? "in the pool" : "in the stock");
        P* a = new P;
        P* b = new P;
        // Called directly rather than through a delete expression, so the destructor does not run
        // a second time and just the release of the memory is repeated.
        P::operator delete(a);
        if (backInPool)
            P::returnThreadStock();
        auto const once = P::poolState();
        P::operator delete(a);
        auto const twice = P::poolState();
        EXPECT_EQ(twice.freeElements, once.freeElements);
        EXPECT_EQ(twice.localAllocatedBlocks, once.localAllocatedBlocks);
        EXPECT_EQ(twice.localAllocatedMemory, once.localAllocatedMemory);
        P* c = new P;
        P* d = new P;
        // If the second release had queued the element again, both allocations could have received
        // it. Since c is a, the cleanup deletes b, c and d and leaves a alone.
        EXPECT_NE(c, d);
        EXPECT_EQ(c, a);
        delete b;
        delete c;
        delete d;
        P::operator delete(nullptr);
        P::returnThreadStock();
        EXPECT_EQ(P::poolState().localAllocatedBlocks, 0);
    }
}

// A derived class inherits the pooled operator new, but its objects do not fit the 152-byte
// elements, so they come from the heap and report row -1. Deleting one must not change the pool's
// counters: one block, small, is still counted afterwards.
TEST(CachingAllocator, LargerDerivedObjectsComeFromTheHeap)
{
    struct Larger : Probe<4> {
        unsigned char more[4096];
    };
    Probe<4>* small = new Probe<4>;
    Larger* large = new Larger;
    EXPECT_EQ(elementOf(large).first, -1);
    large->more[4095] = 1;
    delete large;
    Probe<4>::returnThreadStock();
    EXPECT_EQ(Probe<4>::poolState().localAllocatedBlocks, 1);
    delete small;
}

TEST(CachingAllocator, ProcessWideStatisticsAddUpEveryPool)
{
    using Small = Probe<5>;
    struct Big : CachingAllocator<Big, 4, 32700> {
        unsigned char payload[8140];
    };
    using Base = CachingAllocatorBase;
    // Other tests in the same process may have left chunks behind, so the checks work on
    // differences from these starting values.
    int32_t const virtualMemory = Base::mGlobalVirtualAllocatedMemory.load();
    int32_t const virtualBlocks = Base::mGlobalVirtualAllocatedBlocks.load();
    int32_t const memory = Base::mGlobalAllocatedMemory.load();
    int32_t const blocks = Base::mGlobalAllocatedBlocks.load();

    auto small = allocate<Small>(108);
    auto big = allocate<Big>(5);
    Small::returnThreadStock();
    Big::returnThreadStock();
    EXPECT_EQ(Base::mGlobalAllocatedBlocks.load() - blocks, 113);
    EXPECT_EQ(Base::mGlobalAllocatedMemory.load() - memory, 113 * 12);
    // Two chunks of 107 small elements, two of 4 big ones.
    EXPECT_EQ(Base::mGlobalVirtualAllocatedMemory.load() - virtualMemory, 2 * 16350 + 2 * 32700);
    EXPECT_EQ(Base::mGlobalVirtualAllocatedBlocks.load() - virtualBlocks, 2 * 107 + 2 * 4);

    for (Small* p : small)
        delete p;
    for (Big* p : big)
        delete p;
    Small::returnThreadStock();
    Big::returnThreadStock();
    EXPECT_EQ(Base::mGlobalAllocatedBlocks.load(), blocks);
    EXPECT_EQ(Base::mGlobalAllocatedMemory.load(), memory);
    // Freed chunks stay while no more than G chunks' worth of elements are free.
    EXPECT_EQ(Base::mGlobalVirtualAllocatedBlocks.load() - virtualBlocks,
        Small::poolState().localVirtualAllocatedBlocks + Big::poolState().localVirtualAllocatedBlocks);
}

TEST(CachingAllocator, BufferAtomsAndBlocksArePooled)
{
    auto* atom = new hx::mem::MemoryAtom();
    // Starts at -1, the row of an object outside the pools, so the first check fails if elementOf
    // writes nothing.
    int32_t row = -1, column = -1;
    CachingAllocatorBase::elementOf(atom, row, column);
    EXPECT_GE(row, 0);
    CachingAllocatorBase::elementOf(atom->mBlock.get(), row, column);
    EXPECT_GE(row, 0);
    EXPECT_EQ(hx::mem::MemoryBlock::poolState().elementsPerChunk, 3);
    EXPECT_GT(hx::mem::MemoryAtom::poolState().localAllocatedBlocks, 0);
    SmartPtr<hx::mem::MemoryAtom> held(atom);
}

} // namespace
