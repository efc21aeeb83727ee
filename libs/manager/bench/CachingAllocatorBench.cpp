// Pooled allocation beside the heap: eight block-sized objects (one 64 KiB buffer's worth) made
// and dropped per iteration, from a pool shaped like the buffer's block pool and from malloc/free.
// No bytes are touched, so this is the bookkeeping alone.
#include "mem/CachingAllocator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

namespace {

constexpr size_t cPayload = 8140;
constexpr int cPerIteration = 8;

class Pooled : public hx::mem::CachingAllocator<Pooled, 4, 32700> {
public:
    unsigned char mPayload[cPayload];
};

void BM_PoolNewDelete(benchmark::State& state)
{
    std::array<Pooled*, cPerIteration> held {};
    for (auto _ : state) {
        for (auto& p : held)
            p = new Pooled;
        benchmark::DoNotOptimize(held.data());
        for (auto* p : held)
            delete p;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cPerIteration);
}
BENCHMARK(BM_PoolNewDelete);

void BM_MallocFree(benchmark::State& state)
{
    std::array<void*, cPerIteration> held {};
    for (auto _ : state) {
        for (auto& p : held)
            p = std::malloc(sizeof(Pooled));
        benchmark::DoNotOptimize(held.data());
        for (auto* p : held)
            std::free(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cPerIteration);
}
BENCHMARK(BM_MallocFree);

} // namespace
