// Region set operations beside pixman's regions on the same boxes: regions of N separate boxes on
// jittered grids, the second grid shifted by half a cell so that every box of one overlaps boxes
// of the other. Building a region from its own ordered box list (as a received region is built)
// runs beside the one-box-at-a-time unions and pixman's init from boxes.
#include "graphic/Region.h"
#include "graphic/ZRegion.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Lays the boxes out row by row: n = 10 gives 4 columns and 3 rows, the last with 2 boxes. A box
// starts 0 to 6 into its 40-wide cell and is 26 to 32 wide, so it ends at 38 at the latest and
// never touches its neighbour. Because of the jitter, tops within a row are not in order.
std::vector<pixman_box32_t> jitteredGrid(int n, int shift, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> jitter(0, 6);
    int const columns = static_cast<int>(std::ceil(std::sqrt(n)));
    int const cell = 40;
    std::vector<pixman_box32_t> boxes;
    for (int i = 0; i < n; ++i) {
        int const x = (i % columns) * cell + shift + jitter(rng);
        int const y = (i / columns) * cell + shift + jitter(rng);
        boxes.push_back({ x, y, x + cell - 8 - jitter(rng), y + cell - 8 - jitter(rng) });
    }
    return boxes;
}

// Adds the boxes one at a time, with r as both source and destination. The caller owns the result
// and must pass it to ZDestroyRegion. The casts to 16 bits hold for the sizes used: 1000 boxes in
// 32 columns stay below 1300.
hx::_ZRegion* ours(std::vector<pixman_box32_t> const& boxes)
{
    hx::_ZRegion* r = hx::ZCreateRegion();
    for (auto const& b : boxes) {
        hx::ZRectangle rect { static_cast<int16_t>(b.x1), static_cast<int16_t>(b.y1),
            static_cast<uint16_t>(b.x2 - b.x1), static_cast<uint16_t>(b.y2 - b.y1) };
        hx::ZUnionRectWithRegion(&rect, r, r);
    }
    return r;
}

enum Op { Union, Intersect, Subtract };

void runOurs(benchmark::State& state, Op op)
{
    int const n = static_cast<int>(state.range(0));
    hx::_ZRegion* a = ours(jitteredGrid(n, 0, 1));
    // A shift of 20 is half a cell, and the other seed gives this grid its own jitter. runPixman
    // uses the same shifts and seeds, so both sides work on identical boxes.
    hx::_ZRegion* b = ours(jitteredGrid(n, 20, 2));
    hx::_ZRegion* dest = hx::ZCreateRegion();
    for (auto _ : state) {
        // The operation is chosen inside the timed loop here and in runPixman alike, so the branch
        // weighs on both sides.
        if (op == Union)
            hx::ZUnionRegion(a, b, dest);
        else if (op == Intersect)
            hx::ZIntersectRegion(a, b, dest);
        else
            hx::ZSubtractRegion(a, b, dest);
        benchmark::DoNotOptimize(dest->count);
    }
    state.counters["boxes_in"] = static_cast<double>(a->count + b->count);
    // The operands do not change in the loop, so the count left by the last iteration stands for
    // all of them.
    state.counters["boxes_out"] = static_cast<double>(dest->count);
    hx::ZDestroyRegion(a);
    hx::ZDestroyRegion(b);
    hx::ZDestroyRegion(dest);
}

void runPixman(benchmark::State& state, Op op)
{
    int const n = static_cast<int>(state.range(0));
    auto boxesA = jitteredGrid(n, 0, 1);
    auto boxesB = jitteredGrid(n, 20, 2);
    pixman_region32_t a, b, dest;
    // Accepts boxes in any order and brings them into pixman's banded form, which is needed here
    // as the grid's tops are unsorted.
    pixman_region32_init_rects(&a, boxesA.data(), n);
    pixman_region32_init_rects(&b, boxesB.data(), n);
    pixman_region32_init(&dest);
    for (auto _ : state) {
        if (op == Union)
            pixman_region32_union(&dest, &a, &b);
        else if (op == Intersect)
            pixman_region32_intersect(&dest, &a, &b);
        else
            pixman_region32_subtract(&dest, &a, &b);
        benchmark::DoNotOptimize(pixman_region32_n_rects(&dest));
    }
    // Counted from the regions rather than from n: banding splits boxes whose vertical ranges only
    // partly overlap, so there can be more than 2 * n.
    state.counters["boxes_in"] = pixman_region32_n_rects(&a) + pixman_region32_n_rects(&b);
    state.counters["boxes_out"] = pixman_region32_n_rects(&dest);
    pixman_region32_fini(&a);
    pixman_region32_fini(&b);
    pixman_region32_fini(&dest);
}

// BENCHMARK registers functions that take the state alone, so each operation gets a small wrapper
// of its own.
void BM_RegionUnion(benchmark::State& s)
{
    runOurs(s, Union);
}
void BM_RegionUnion_pixman(benchmark::State& s)
{
    runPixman(s, Union);
}
void BM_RegionIntersect(benchmark::State& s)
{
    runOurs(s, Intersect);
}
void BM_RegionIntersect_pixman(benchmark::State& s)
{
    runPixman(s, Intersect);
}
void BM_RegionSubtract(benchmark::State& s)
{
    runOurs(s, Subtract);
}
void BM_RegionSubtract_pixman(benchmark::State& s)
{
    runPixman(s, Subtract);
}

// The argument is the number of boxes in each of the two grids, not in both together.
BENCHMARK(BM_RegionUnion)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_RegionUnion_pixman)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_RegionIntersect)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_RegionIntersect_pixman)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_RegionSubtract)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_RegionSubtract_pixman)->Arg(10)->Arg(100)->Arg(1000);

// The box list of a region over a jittered grid: ordered as a region gives it.
hx::Rectlist orderedBoxes(int n)
{
    hx::Rectlist list;
    for (auto const& b : jitteredGrid(n, 0, 1))
        list.push_back(hx::Rect { b.x1, b.y1, b.x2, b.y2 });
    hx::Region region(list);
    // The list first carries the grid's boxes into the region and is then handed over to receive
    // the region's own, so the caller gets them in the region's order and splitting.
    region.GetRegionData(list, true, true, 0);
    return list;
}

void BM_RegionSetRects(benchmark::State& state)
{
    // Prepared before the loop, so the sorting and splitting of the grid is not timed.
    hx::Rectlist const list = orderedBoxes(static_cast<int>(state.range(0)));
    hx::Region region;
    for (auto _ : state) {
        region.SetRectsRgn(list);
        benchmark::DoNotOptimize(region.NumRects());
    }
    state.counters["boxes"] = static_cast<double>(list.size());
}

void BM_RegionSetRects_unions(benchmark::State& state)
{
    hx::Rectlist const list = orderedBoxes(static_cast<int>(state.range(0)));
    hx::_ZRegion* region = hx::ZCreateRegion();
    for (auto _ : state) {
        // Empties the region but keeps the object for the next build. Without this, later
        // iterations would add boxes to a region that already covers them.
        region->count = 0;
        for (hx::Rect const& r : list) {
            // Box takes both x edges before both y edges, unlike Rect: left 10, top 20, right 30,
            // bottom 40 becomes { 10, 30, 20, 40 }.
            hx::Box box { r.left, r.right, r.top, r.bottom };
            // A one-box region on the stack that points at the local box, which avoids an
            // allocation per box. It serves only as an operand and is not passed to
            // ZDestroyRegion, since it owns no heap storage.
            hx::_ZRegion one { 1, 1, &box, box };
            hx::ZUnionRegion(&one, region, region);
        }
        benchmark::DoNotOptimize(region->count);
    }
    hx::ZDestroyRegion(region);
}

void BM_RegionSetRects_pixman(benchmark::State& state)
{
    std::vector<pixman_box32_t> boxes;
    // The list returned by orderedBoxes lives until the loop ends, as the range expression keeps
    // it alive. The boxes are the same as in the other two builds.
    for (hx::Rect const& r : orderedBoxes(static_cast<int>(state.range(0))))
        boxes.push_back({ r.left, r.top, r.right, r.bottom });
    for (auto _ : state) {
        // Created and released in every iteration, so pixman's storage handling is timed too,
        // whereas the two benchmarks above keep one region throughout.
        pixman_region32_t region;
        pixman_region32_init_rects(&region, boxes.data(), static_cast<int>(boxes.size()));
        benchmark::DoNotOptimize(pixman_region32_n_rects(&region));
        pixman_region32_fini(&region);
    }
}

BENCHMARK(BM_RegionSetRects)->Arg(10)->Arg(100)->Arg(1000);
// Quadratic: a thousand boxes take most of a second per build.
BENCHMARK(BM_RegionSetRects_unions)->Arg(10)->Arg(100);
BENCHMARK(BM_RegionSetRects_pixman)->Arg(10)->Arg(100)->Arg(1000);

} // namespace
