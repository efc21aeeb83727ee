// Bitmap fills and copies of a full-HD screen beside memset and memcpy of the same bytes. Bytes
// per second are reported for each, so the ratio reads directly.
#include "graphic/Bitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int cWidth = 1920;
constexpr int cHeight = 1080;
constexpr size_t cBytes = size_t(cWidth) * cHeight * 4;

void setBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(cBytes));
}

void ReferenceMemset(benchmark::State& state)
{
    std::vector<uint32_t> buffer(size_t(cWidth) * cHeight);
    for (auto _ : state) {
        std::memset(buffer.data(), 0x5A, cBytes);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(ReferenceMemset);

// A colour whose bytes differ, so the fill cannot fall back to memset itself.
void BitmapFillRect(benchmark::State& state)
{
    hx::Bitmap b(cWidth, cHeight, false, false);
    for (auto _ : state) {
        b.FillRect(hx::Rect { 0, 0, cWidth, cHeight }, 0x00336699u);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BitmapFillRect);

// Rows shorter than the bitmap: one fill per row.
void BitmapFillRectInset(benchmark::State& state)
{
    hx::Bitmap b(cWidth + 2, cHeight, false, false);
    for (auto _ : state) {
        b.FillRect(hx::Rect { 1, 0, cWidth + 1, cHeight }, 0x00336699u);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BitmapFillRectInset);

void ReferenceMemcpy(benchmark::State& state)
{
    std::vector<uint32_t> from(size_t(cWidth) * cHeight, 1u);
    std::vector<uint32_t> to(size_t(cWidth) * cHeight);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), cBytes);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(ReferenceMemcpy);

void BitmapBitBltCopy(benchmark::State& state)
{
    hx::Bitmap from(cWidth, cHeight, false, 0x00102030u);
    // Filled, as the reference's vector is zeroed: a timed copy must not pay for the first touch
    // of the target's pages, which a run of a single iteration would count whole.
    hx::Bitmap to(cWidth, cHeight, false, 0u);
    for (auto _ : state) {
        to.BitBltCopy(hx::Point {}, from, hx::Rect { 0, 0, cWidth, cHeight });
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BitmapBitBltCopy);

// The region form through the clip stack, as the desktop painters use it: a copy when the source
// has no transparency (argument 0), a blend by its top byte when it has (1).
void BitmapBitBltRegion(benchmark::State& state)
{
    bool const blend = state.range(0) != 0;
    hx::Bitmap from(cWidth, cHeight, blend, 0x80102030u);
    hx::Bitmap to(cWidth, cHeight, false, 0u);
    hx::Region const whole(hx::Rect { 0, 0, cWidth, cHeight });
    for (auto _ : state) {
        to.BitBlt(hx::Point {}, from, whole, false);
        benchmark::ClobberMemory();
    }
    setBytes(state);
}
BENCHMARK(BitmapBitBltRegion)->Arg(0)->Arg(1);

} // namespace
