// The chained buffer beside plain memcpy of the same bytes in the same run.
//   Append: a 64 KiB piece copied into a new buffer (blocks allocated, filled, released).
//   DeepCopy: a 64 KiB buffer copied into a new buffer of its own blocks.
//   ShareCopy: a 64 KiB buffer copied by sharing its slices (no bytes move).
//   MoveChain: a whole buffer moved to another and back; must not depend on the size.
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using hx::mem::MemoryAtomList;

std::vector<char> pieceOf(size_t n)
{
    std::vector<char> piece(n);
    for (size_t i = 0; i < n; ++i)
        piece[i] = char(i * 31);
    return piece;
}

void BM_Memcpy(benchmark::State& state)
{
    size_t n = size_t(state.range(0));
    auto piece = pieceOf(n);
    std::vector<char> target(n);
    for (auto _ : state) {
        std::memcpy(target.data(), piece.data(), n);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy)->Arg(64 << 10);

void BM_Append(benchmark::State& state)
{
    size_t n = size_t(state.range(0));
    auto piece = pieceOf(n);
    for (auto _ : state) {
        MemoryAtomList list;
        list.push_back(piece.data(), uint32_t(n));
        benchmark::DoNotOptimize(list.mTail);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_Append)->Arg(64 << 10)->Arg(8140)->Arg(16);

void BM_DeepCopy(benchmark::State& state)
{
    size_t n = size_t(state.range(0));
    auto piece = pieceOf(n);
    MemoryAtomList source(piece.data(), uint32_t(n));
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
    auto piece = pieceOf(n);
    MemoryAtomList source(piece.data(), uint32_t(n));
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
    auto piece = pieceOf(std::min<size_t>(n, 1 << 20));
    MemoryAtomList a;
    for (size_t done = 0; done < n; done += piece.size())
        a.push_back(piece.data(), uint32_t(std::min(piece.size(), n - done)));
    MemoryAtomList b;
    for (auto _ : state) {
        a.pop_front(b, a.size());
        b.pop_front(a, b.size());
        benchmark::DoNotOptimize(a.mTail);
    }
}
BENCHMARK(BM_MoveChain)->Arg(1 << 10)->Arg(100 << 20);

} // namespace
