// The chained buffer beside plain memcpy of the same bytes in the same run.
//   Append: a 64 KiB piece copied into a new buffer (blocks allocated, filled, released).
//   DeepCopy: a 64 KiB buffer copied into a new buffer of its own blocks.
//   ShareCopy: a 64 KiB buffer copied by sharing its slices (no bytes move).
//   MoveChain: a whole buffer moved to another and back; must not depend on the size.
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;

constexpr uintptr_t cPage = 4096;

char* pageStart(char* p)
{
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + cPage - 1) & ~(cPage - 1));
}

// n patterned bytes at the start of a page, and room for n more on the pages after them. Where the
// heap puts a buffer depends on the benchmarks run before; a target a little above its source in
// the low 12 address bits makes a copy's loads wait on its stores (memcpy of 64 KiB fell from 80
// to 50 GB/s that way), so sources and targets sit at fixed page offsets.
class PagedPiece {
public:
    explicit PagedPiece(size_t n)
        : mRoom(2 * n + 2 * cPage)
        , mSource(pageStart(mRoom.data()))
        , mTarget(pageStart(mSource + n))
    {
        for (size_t i = 0; i < n; ++i)
            mSource[i] = char(i * 31);
    }

    char const* source() const { return mSource; }
    char* target() const { return mTarget; }

private:
    std::vector<char> mRoom;
    char* mSource;
    char* mTarget;
};

void BM_Memcpy(benchmark::State& state)
{
    size_t n = size_t(state.range(0));
    PagedPiece piece(n);
    for (auto _ : state) {
        std::memcpy(piece.target(), piece.source(), n);
        benchmark::DoNotOptimize(piece.target());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy)->Arg(64 << 10);

void BM_Append(benchmark::State& state)
{
    size_t n = size_t(state.range(0));
    PagedPiece piece(n);
    for (auto _ : state) {
        MemoryAtomList list;
        list.push_back(piece.source(), uint32_t(n));
        benchmark::DoNotOptimize(list.mTail);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Append)->Arg(64 << 10)->Arg(8140)->Arg(16);

void BM_DeepCopy(benchmark::State& state)
{
    size_t n = size_t(state.range(0));
    PagedPiece piece(n);
    MemoryAtomList source(piece.source(), uint32_t(n));
    for (auto _ : state) {
        MemoryAtomList copy;
        source.copy(copy);
        benchmark::DoNotOptimize(copy.mTail);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_DeepCopy)->Arg(64 << 10);

void BM_ShareCopy(benchmark::State& state)
{
    size_t n = size_t(state.range(0));
    PagedPiece piece(n);
    MemoryAtomList source(piece.source(), uint32_t(n));
    for (auto _ : state) {
        MemoryAtomList copy(source);
        benchmark::DoNotOptimize(copy.mTail);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_ShareCopy)->Arg(64 << 10);

void BM_MoveChain(benchmark::State& state)
{
    size_t n = size_t(state.range(0));
    size_t const pieceSize = std::min<size_t>(n, 1 << 20);
    PagedPiece piece(pieceSize);
    MemoryAtomList a;
    for (size_t done = 0; done < n; done += pieceSize)
        a.push_back(piece.source(), uint32_t(std::min(pieceSize, n - done)));
    MemoryAtomList b;
    for (auto _ : state) {
        a.pop_front(b, a.size());
        b.pop_front(a, b.size());
        benchmark::DoNotOptimize(a.mTail);
    }
}
BENCHMARK(BM_MoveChain)->Arg(1 << 10)->Arg(100 << 20);

} // namespace
