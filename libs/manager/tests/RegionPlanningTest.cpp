#include "graphic/Region.h"

#include "RegionModel.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace {

using hx::Point;
using hx::Rect;
using hx::Rectlist;
using hx::Region;
using regiontest::listed;
using regiontest::PixelMask;
using regiontest::regionOf;

PixelMask maskOf(Rectlist const& rects)
{
    PixelMask m;
    for (Rect const& r : rects)
        if (!r.IsEmpty())
            m.fill(hx::Box { r.left, r.right, r.top, r.bottom });
    return m;
}

PixelMask maskOf(Region const& r)
{
    PixelMask m;
    EXPECT_TRUE(regiontest::render(r.engineRegion(), m));
    return m;
}

Rectlist randomRects(std::mt19937& rng, int low, int high)
{
    std::uniform_int_distribution<int> count(1, 12), pos(low, high), size(1, 40);
    Rectlist list;
    for (int n = count(rng); n > 0; --n) {
        int const x = pos(rng), y = pos(rng);
        list.push_back(Rect { x, y, x + size(rng), y + size(rng) });
    }
    return list;
}

TEST(RegionPlanning, MinimizeRectCostsMergesWhatIsCheaperThanARectangle)
{
    Region two = regionOf({ { 0, 0, 10, 10 }, { 12, 0, 22, 10 } });
    Rectlist out { { 7, 7, 8, 8 } };
    two.MinimizeRectCosts(1, 30, out);
    EXPECT_EQ(listed(out), "(0, 0, 22, 10) ");
    two.MinimizeRectCosts(1, 20, out);
    EXPECT_EQ(listed(out), "(0, 0, 10, 10) (12, 0, 22, 10) ");
    Region one(Rect { 3, 4, 5, 6 });
    one.MinimizeRectCosts(1, 30, out);
    EXPECT_EQ(listed(out), "(3, 4, 5, 6) ");
    Region().MinimizeRectCosts(1, 30, out);
    EXPECT_TRUE(out.empty());
}

TEST(RegionPlanning, MinimizeRectCostsRefusesCostsThatNeverSettle)
{
    // Merging the two boxes adds one pixel: cheaper than a rectangle of cost 2, but never below a
    // threshold that starts at 2 / 3 = 0 and rises by 0, so the passes would repeat forever.
    Region l = regionOf({ { 0, 0, 10, 1 }, { 0, 1, 9, 2 } });
    Rectlist boxes;
    l.GetRegionData(boxes, true, true, 0);
    for (int rectCost : { 2, 1, 0, -7 }) {
        Rectlist out;
        l.MinimizeRectCosts(1, rectCost, out);
        EXPECT_EQ(listed(out), listed(boxes)) << rectCost;
    }
}

// Whatever the costs, the result covers every pixel and never costs more than the boxes did.
TEST(RegionPlanning, MinimizeRectCostsCoversTheRegionAndNeverCostsMore)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pixelCost(0, 4), rectCost(3, 400);
    auto cost = [](Rectlist const& list, int pixel, int rect) {
        int64_t c = 0;
        for (Rect const& r : list)
            c += int64_t(pixel) * r.Area() + rect;
        return c;
    };
    for (int trial = 0; trial < 60; ++trial) {
        Region r = regionOf(randomRects(rng, -40, 150));
        int const p = pixelCost(rng), c = rectCost(rng);
        Rectlist boxes, out;
        r.GetRegionData(boxes, true, true, 0);
        r.MinimizeRectCosts(p, c, out);
        PixelMask const covered = maskOf(out);
        EXPECT_EQ(maskOf(r).combined(covered, [](uint64_t a, uint64_t b) { return a & ~b; }), PixelMask {})
            << "uncovered pixels, costs " << p << "/" << c;
        EXPECT_LE(out.size(), boxes.size());
        EXPECT_LE(cost(out, p, c), cost(boxes, p, c));
        if (p == 0) {
            EXPECT_EQ(out.size(), 1u); // free pixels: everything merges into the bounding box
        }
    }
}

TEST(RegionPlanning, ScaleAndMinimzeCostsSnapsAndMergesWithinTheBudget)
{
    struct Case {
        Rectlist boxes;
        unsigned maxArea;
        char const* expected;
    };
    Case const cases[] = {
        { { { 0, 0, 10, 10 }, { 20, 0, 30, 10 } }, 512, "(0, 0, 32, 16) " },
        { { { 0, 0, 10, 10 }, { 0, 40, 10, 50 } }, 512, "(0, 0, 16, 16) (0, 32, 16, 64) " },
        { { { 0, 0, 10, 10 }, { 0, 40, 10, 50 } }, 2048, "(0, 0, 16, 64) " },
        { { { -3, -3, 2, 2 } }, 0, "(-16, -16, 16, 16) " },
    };
    for (auto const& c : cases) {
        Rectlist out { { 1, 2, 3, 4 } };
        regionOf(c.boxes).ScaleAndMinimzeCosts(Point { 16, 16 }, c.maxArea, out);
        EXPECT_EQ(listed(out), std::string("(1, 2, 3, 4) ") + c.expected) << listed(c.boxes);
    }
    for (Point grid : { Point { 0, 16 }, Point { 16, 0 }, Point { -1, 4 } }) {
        Rectlist out;
        regionOf({ { 0, 0, 10, 10 } }).ScaleAndMinimzeCosts(grid, 512, out);
        EXPECT_TRUE(out.empty()) << grid;
    }
}

TEST(RegionPlanning, GetAreaAsRegionDataCutsAtTheFirstSufficientStepLine)
{
    struct Case {
        Rectlist boxes;
        unsigned area;
        int step;
        char const* expected;
    };
    Case const cases[] = {
        { { { 0, 0, 10, 100 } }, 100, 16, "(0, 0, 10, 16) " },
        { { { 0, 0, 10, 100 } }, 200, 16, "(0, 0, 10, 32) " },
        { { { 0, 0, 10, 100 } }, 0, 16, "" },
        { { { 0, 0, 10, 100 } }, 5000, 16, "(0, 0, 10, 100) " },
        // The band lines count from the first band's line (20 - 20 % 16 = 16); empty rows between
        // boxes add nothing.
        { { { 0, 20, 10, 30 }, { 0, 1000, 10, 1010 } }, 101, 16, "(0, 20, 10, 30) (0, 1000, 10, 1008) " },
        { { { 0, 20, 10, 30 }, { 5, 25, 20, 40 } }, 120, 8, "(0, 20, 10, 25) (0, 25, 20, 30) (5, 30, 20, 32) " },
        // Negative tops are raised to 0.
        { { { 0, -10, 10, 10 } }, 50, 4, "(0, 0, 10, 0) " },
    };
    for (auto const& c : cases) {
        Rectlist out { { 1, 2, 3, 4 } };
        regionOf(c.boxes).GetAreaAsRegionData(c.area, c.step, out);
        EXPECT_EQ(listed(out), c.expected) << listed(c.boxes) << " area " << c.area << " step " << c.step;
    }
    Rectlist out { { 1, 2, 3, 4 } };
    regionOf({ { 0, 0, 10, 100 } }).GetAreaAsRegionData(100, 0, out);
    EXPECT_TRUE(out.empty());
}

TEST(RegionPlanning, GetAreaAsRegionDataMatchesRowCounts)
{
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> step(1, 20);
    std::uniform_int_distribution<unsigned> area(1, 6000);
    for (int trial = 0; trial < 80; ++trial) {
        Region r = regionOf(randomRects(rng, 0, 150));
        int const s = step(rng);
        unsigned const a = area(rng);
        PixelMask const m = maskOf(r);
        // The first step line, counted from the first band's line, with at least `a` pixels above.
        int const first = r.GetRgnBox().top - r.GetRgnBox().top % s;
        int line = first + s;
        uint64_t above = 0;
        for (int y = first;; ++y) {
            if (y == line) {
                if (above >= a || y >= r.GetRgnBox().bottom)
                    break;
                line += s;
            }
            for (int x = PixelMask::cOrigin; x < PixelMask::cOrigin + PixelMask::cSide; ++x)
                above += m.get(x, y);
        }
        PixelMask expected;
        for (int y = PixelMask::cOrigin; y < line && y < PixelMask::cOrigin + PixelMask::cSide; ++y)
            for (int x = PixelMask::cOrigin; x < PixelMask::cOrigin + PixelMask::cSide; ++x)
                expected.set(x, y, m.get(x, y));
        Rectlist out;
        r.GetAreaAsRegionData(a, s, out);
        EXPECT_EQ(maskOf(out), expected) << "area " << a << " step " << s << " line " << line;
    }
}

TEST(RegionPlanning, AssignSubtractAreaSplitsOffColumns)
{
    struct Case {
        int area;
        bool fromStart;
        char const *taken, *kept;
    };
    Rectlist const two { { 0, 0, 10, 20 }, { 20, 0, 25, 20 } };
    Case const cases[] = {
        { 150, true, "(0, 0, 8, 20) ", "(8, 0, 10, 20) (20, 0, 25, 20) " },
        { 150, false, "(7, 0, 10, 20) (20, 0, 25, 20) ", "(0, 0, 7, 20) " },
        { 250, true, "(0, 0, 10, 20) (20, 0, 23, 20) ", "(23, 0, 25, 20) " },
        { 220, false, "(4, 0, 10, 20) (20, 0, 25, 20) ", "(0, 0, 4, 20) " },
        { 0, true, "", "(0, 0, 10, 20) (20, 0, 25, 20) " },
        { 1000, true, "(0, 0, 10, 20) (20, 0, 25, 20) ", "" },
        { -5, true, "(0, 0, 10, 20) ", "(20, 0, 25, 20) " },
    };
    for (auto const& c : cases) {
        Region r = regionOf(two);
        Region const taken = r.AssignSubtractArea(c.area, c.fromStart);
        Rectlist t, k;
        taken.GetRegionData(t, true, true, 0);
        r.GetRegionData(k, true, true, 0);
        EXPECT_EQ(listed(t), c.taken) << c.area << " " << c.fromStart;
        EXPECT_EQ(listed(k), c.kept) << c.area << " " << c.fromStart;
    }
    Region single(Rect { 0, 0, 10, 20 });
    Region const taken = single.AssignSubtractArea(150, false);
    EXPECT_EQ(taken.GetRgnBox(), (Rect { 2, 0, 10, 20 }));
    EXPECT_EQ(single.GetRgnBox(), (Rect { 0, 0, 2, 20 }));
}

TEST(RegionPlanning, AssignSubtractAreaPartitionsThePixels)
{
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> area(0, 5000);
    for (int trial = 0; trial < 60; ++trial) {
        Region r = regionOf(randomRects(rng, -40, 150));
        Region const original(r);
        Region const taken = r.AssignSubtractArea(area(rng), trial % 2 == 0);
        EXPECT_EQ(taken.Intersect(r).NumRects(), 0);
        EXPECT_TRUE(taken.Union(r).equals(original));
    }
}

} // namespace
