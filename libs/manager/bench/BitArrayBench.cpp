// Bit-grid row operations beside memset/memcmp over the same bytes: a tile grid of a 1920 x 1080
// screen (120 x 68 bits) and a large grid (4096 x 1024 bits).
#include "mem/BitArray.h"
#include "mem/StatBitArray.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using hx::BitArray;
using hx::Point;
using hx::Rect;

Point sizeOf(benchmark::State const& state)
{
    return Point { int32_t(state.range(0)), int32_t(state.range(1)) };
}

// Each row is rounded up to whole 32-bit words. A 120 x 68 grid takes (120 + 31) / 32 = 4 words or
// 16 bytes a row, 1088 bytes in all; 4096 x 1024 takes 512 bytes a row, 524288 in all. The result
// is a multiple of 4, so the callers' division into words is exact.
size_t bytesOf(Point size)
{
    return size_t((size.x + 31) / 32) * 4 * size_t(size.y);
}

void BM_BitArraySetRect(benchmark::State& state)
{
    Point const size = sizeOf(state);
    BitArray a(size);
    for (auto _ : state) {
        a.Set(Rect { 0, 0, size.x, size.y });
        // Reading a word between the two calls makes the effect of Set observed before Reset
        // undoes it.
        benchmark::DoNotOptimize(a.word(0, 0));
        a.Reset(Rect { 0, 0, size.x, size.y });
        benchmark::ClobberMemory();
    }
    // Doubled because an iteration passes over the grid twice, once to set and once to clear.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesOf(size)) * 2);
}

void BM_BitArraySetRect_memset(benchmark::State& state)
{
    Point const size = sizeOf(state);
    std::vector<uint32_t> words(bytesOf(size) / 4);
    for (auto _ : state) {
        std::memset(words.data(), 0xFF, words.size() * 4);
        // Without this the first memset would be a dead store, which the compiler may drop because
        // the second one overwrites the same bytes.
        benchmark::DoNotOptimize(words.data());
        std::memset(words.data(), 0, words.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesOf(size)) * 2);
}

void BM_StatBitArraySetRect(benchmark::State& state)
{
    Point const size = sizeOf(state);
    hx::StatBitArray a(size);
    for (auto _ : state) {
        // Set and Reset return values here, and consuming them keeps both calls in the loop.
        benchmark::DoNotOptimize(a.Set(Rect { 0, 0, size.x, size.y }));
        benchmark::DoNotOptimize(a.Reset(Rect { 0, 0, size.x, size.y }));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesOf(size)) * 2);
}

void BM_BitArrayEquals(benchmark::State& state)
{
    Point const size = sizeOf(state);
    BitArray a(size);
    a.Set(Rect { 0, 0, size.x, size.y });
    // An equal copy, so there is no early difference at which the comparison could stop.
    BitArray b(a);
    for (auto _ : state)
        benchmark::DoNotOptimize(a.equals(b));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesOf(size)));
}

void BM_BitArrayEquals_memcmp(benchmark::State& state)
{
    Point const size = sizeOf(state);
    // b is initialised from a in the same declaration, so a must stay first.
    std::vector<uint32_t> a(bytesOf(size) / 4, ~0u), b(a);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), a.size() * 4));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesOf(size)));
}

void BM_BitArrayUnionRows(benchmark::State& state)
{
    Point const size = sizeOf(state);
    BitArray a(size), b(size);
    b.Set(Rect { 0, 0, size.x, size.y });
    for (auto _ : state) {
        // A union clears no bits, so after the first iteration a already holds every bit of b and
        // the result stays the same; nothing needs resetting between iterations.
        a.AssignUnion(0, b, 0, size.y);
        benchmark::DoNotOptimize(a.word(0, 0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesOf(size)));
}

// The plain word loop that a row union amounts to.
void BM_BitArrayUnionRows_loop(benchmark::State& state)
{
    Point const size = sizeOf(state);
    size_t const words = bytesOf(size) / 4;
    std::vector<uint32_t> a(words);
    std::vector<uint32_t> const b(words, ~0u);
    for (auto _ : state) {
        for (size_t i = 0; i < words; ++i)
            a[i] |= b[i];
        benchmark::DoNotOptimize(a.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytesOf(size)));
}

// The pairs are width and height in bits, read back by sizeOf. The macro begins without an arrow
// because it is expanded after one.
#define GRIDS Args({ 120, 68 })->Args({ 4096, 1024 })
BENCHMARK(BM_BitArraySetRect)->GRIDS;
BENCHMARK(BM_BitArraySetRect_memset)->GRIDS;
BENCHMARK(BM_StatBitArraySetRect)->GRIDS;
BENCHMARK(BM_BitArrayEquals)->GRIDS;
BENCHMARK(BM_BitArrayEquals_memcmp)->GRIDS;
BENCHMARK(BM_BitArrayUnionRows)->GRIDS;
BENCHMARK(BM_BitArrayUnionRows_loop)->GRIDS;

} // namespace
