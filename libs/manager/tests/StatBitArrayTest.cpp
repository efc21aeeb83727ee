#include "mem/StatBitArray.h"

#include "BitGridModel.h"
#include "graphic/Region.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using hx::BitArray;
using hx::Point;
using hx::Rect;
using hx::StatBitArray;
using namespace bitgridtest;

std::vector<int32_t> countsOf(Grid const& m)
{
    std::vector<int32_t> counts;
    for (int y = 0; y < m.h; ++y)
        counts.push_back(m.rowCount(y));
    return counts;
}

::testing::AssertionResult holds(StatBitArray const& a, Grid const& m)
{
    if (auto same = sameBits(a.grid(), m); !same)
        return same;
    if (a.rowCounts() != countsOf(m))
        return ::testing::AssertionFailure() << "row counts differ";
    if (a.sum() != m.count())
        return ::testing::AssertionFailure() << "total " << a.sum() << ", model " << m.count();
    if (!a.checkConsistency())
        return ::testing::AssertionFailure() << "inconsistent";
    return ::testing::AssertionSuccess();
}

TEST(StatBitArray, CountsFollowSingleBitsRectanglesAndNegation)
{
    StatBitArray a(Point { 10, 3 });
    EXPECT_EQ(a.rowCounts(), (std::vector<int32_t> { 0, 0, 0 }));
    EXPECT_EQ(a.Set(3u, 1u), 1);
    EXPECT_EQ(a.rowCounts(), (std::vector<int32_t> { 0, 1, 0 }));
    EXPECT_EQ(a.Set(3u, 1u), 0);
    EXPECT_EQ(a.Reset(3, 1), -1);
    EXPECT_EQ(a.Reset(3u, 1u), 0);
    EXPECT_EQ(a.Reset(-1, 1), 0);

    EXPECT_EQ(a.Set(Rect { 0, 0, 4, 2 }), 8);
    EXPECT_EQ(a.rowCounts(), (std::vector<int32_t> { 4, 4, 0 }));
    EXPECT_EQ(a.sum(), 8);
    a.Negate();
    EXPECT_EQ(a.rowCounts(), (std::vector<int32_t> { 6, 6, 10 }));
    EXPECT_EQ(a.sum(), 22);
    EXPECT_TRUE(a.checkConsistency());
    EXPECT_EQ(a.Reset(Rect { 2, 0, 100, 100 }), 20);
    EXPECT_EQ(a.Reset(hx::Region(Rect { 0, 0, 1, 3 })), 1);
    EXPECT_EQ(a.Set(hx::Region(Rect { 0, 0, 3, 3 })), 8);
    Grid m(10, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            m.set(x, y, true);
    EXPECT_TRUE(holds(a, m));
}

TEST(StatBitArray, SetAllKeepsBitsPastTheWidthClear)
{
    StatBitArray a(Point { 33, 2 });
    a.Set();
    EXPECT_EQ(a.rowCounts(), (std::vector<int32_t> { 33, 33 }));
    EXPECT_EQ(a.sum(), 66);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(a.grid().word(1, y), 1u);
    a.Reset();
    EXPECT_TRUE(holds(a, Grid(33, 2)));
}

TEST(StatBitArray, RowOperationsReturnTheChange)
{
    BitArray src(Point { 10, 1 });
    src.Set(Rect { 0, 0, 10, 1 });
    StatBitArray a(Point { 10, 1 });
    a.Set(Rect { 0, 0, 4, 1 });
    EXPECT_EQ(a.AssignUnion(0, src, 0, 1), 6);
    EXPECT_EQ(a.sum(), 10);

    // Intersection runs across this grid's whole width.
    StatBitArray wide(Point { 40, 1 });
    wide.Set();
    EXPECT_EQ(wide.AssignIntersect(0, src, 0, 1), -30);
    EXPECT_EQ(wide.rowCounts(), (std::vector<int32_t> { 10 }));
    EXPECT_EQ(wide.AssignSubtract(0, src, 0, 1), -10);
    EXPECT_EQ(wide.sum(), 0);
}

TEST(StatBitArray, ResizeDropsCountsWithTheBits)
{
    StatBitArray a(Point { 10, 3 });
    a.Set(Rect { 0, 0, 4, 2 });
    EXPECT_EQ(a.Resize(Point { 2, 3 }), 4);
    EXPECT_EQ(a.rowCounts(), (std::vector<int32_t> { 2, 2, 0 }));
    EXPECT_EQ(a.sum(), 4);
    EXPECT_EQ(a.Resize(Point { 2, 1 }), 2);
    EXPECT_EQ(a.rowCounts(), (std::vector<int32_t> { 2 }));
    EXPECT_EQ(a.Resize(Point { 50, 4 }), 0);
    Grid m(50, 4);
    m.set(0, 0, true);
    m.set(1, 0, true);
    EXPECT_TRUE(holds(a, m));
}

TEST(StatBitArray, DownsizedTilesCountTheNewBits)
{
    BitArray src(Point { 7, 7 });
    src.Set(6u, 6u);
    StatBitArray a(Point { 3, 3 });
    EXPECT_EQ(a.AssignDownsizedTiles(0, src, 0, 7, 3, 3), 1);
    EXPECT_EQ(a.rowCounts(), (std::vector<int32_t> { 0, 0, 1 }));
    EXPECT_EQ(a.sum(), 1);
    EXPECT_EQ(a.AssignDownsizedTiles(0, src, 0, 7, 3, 3), 0);
}

TEST(StatBitArray, ContainmentAndEquality)
{
    StatBitArray a(Point { 40, 3 });
    StatBitArray empty(Point { 40, 3 });
    StatBitArray other(Point { 50, 4 });
    EXPECT_EQ(a.bitArrayInBitArray(empty), 1);
    other.Set(35u, 2u);
    EXPECT_EQ(a.bitArrayInBitArray(other), 0);
    a.Set(Rect { 30, 0, 40, 3 });
    EXPECT_EQ(a.bitArrayInBitArray(other), 1);
    other.Set(45u, 2u);
    EXPECT_EQ(a.bitArrayInBitArray(other), 2);
    other.Reset(35u, 2u);
    other.Set(0u, 3u);
    EXPECT_EQ(a.bitArrayInBitArray(other), 0);

    StatBitArray b(a.grid());
    EXPECT_TRUE(b.equals(a));
    b.Set(0u, 0u);
    EXPECT_FALSE(b.equals(a));
    b.Reset(0u, 0u);
    b.Set(Rect { 0, 0, 1, 1 });
    a.Set(Rect { 0, 1, 1, 2 });
    EXPECT_FALSE(b.equals(a)); // same total, different rows
    EXPECT_FALSE(StatBitArray(Point { 40, 2 }).equals(StatBitArray(Point { 40, 3 })));
}

TEST(StatBitArray, AssigningAGridLeavesExactlyItsBits)
{
    StatBitArray a(Point { 70, 5 });
    a.Set();
    BitArray src(Point { 20, 2 });
    src.Set(Rect { 3, 1, 9, 2 });
    a = src;
    Grid m(20, 2);
    for (int x = 3; x < 9; ++x)
        m.set(x, 1, true);
    EXPECT_TRUE(holds(a, m));

    StatBitArray copy(Point { 1, 1 });
    copy = a;
    EXPECT_TRUE(holds(copy, m));
    EXPECT_TRUE(copy.equals(a));
}

TEST(StatBitArray, RowCopiesBetweenDifferentWidthsKeepCounts)
{
    // A copy of rows between grids of different widths recounts what stays, so the counts hold.
    StatBitArray wide(Point { 40, 2 });
    wide.Set();
    StatBitArray narrow(Point { 8, 2 });
    EXPECT_EQ(narrow.Assign(0, wide, 0, 2), 16);
    EXPECT_TRUE(narrow.checkConsistency());
    Grid m(8, 2);
    for (auto& b : m.bits)
        b = 1;
    EXPECT_TRUE(holds(narrow, m));
}

// Random sequences of every counted operation: bits, counts and returned changes against the model.
TEST(StatBitArray, RandomOperationsKeepCountsExact)
{
    RandomGrids random { std::mt19937(909) };
    auto pick = [&random](int lo, int hi) { return random.pick(lo, hi); };
    auto randomGrid = [&random](int w, int h) { return random.grid(w, h); };
    for (int trial = 0; trial < 150; ++trial) {
        Grid m = randomGrid(pick(0, 80), pick(0, 10));
        StatBitArray a(gridOf(m));
        ASSERT_TRUE(holds(a, m));
        for (int step = 0; step < 12; ++step) {
            bool const sameWidth = pick(0, 1);
            Grid const s = randomGrid(sameWidth ? m.w : pick(0, 80), pick(0, 10));
            BitArray const src = gridOf(s);
            int const destRow = pick(-2, m.h + 1), srcRow = pick(-2, s.h + 1), rows = pick(-1, 12);
            int const op = pick(0, 8);
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " step " << step << " op " << op);
            int const before = m.count();
            int const c = std::min(m.w, s.w);
            int change = 0;
            switch (op) {
            case 0: {
                Rect const r { pick(-5, 85), pick(-3, 13), pick(-5, 85), pick(-3, 13) };
                bool const set = pick(0, 1);
                for (int y = std::max(r.top, 0); y < std::min(r.bottom, m.h); ++y)
                    for (int x = std::max(r.left, 0); x < std::min(r.right, m.w); ++x)
                        m.set(x, y, set);
                change = set ? a.Set(r) : -a.Reset(r);
                break;
            }
            case 1:
                if (!(c == 0 && std::min(m.h, s.h) == 0) && rows >= 1)
                    for (int i = 0; i < rows; ++i)
                        for (int x = 0; x < m.w; ++x)
                            m.set(x, destRow + i, m.get(x, destRow + i) && s.get(x, srcRow + i));
                change = a.AssignIntersect(destRow, src, srcRow, rows);
                break;
            case 2:
            case 3:
                combineRows(m, s, destRow, srcRow, rows, op == 2);
                change = op == 2 ? a.AssignUnion(destRow, src, srcRow, rows)
                                 : a.AssignSubtract(destRow, src, srcRow, rows);
                break;
            case 4: {
                int const fx = pick(1, 4), fy = pick(1, 4);
                downsize(m, s, destRow, srcRow, rows, fx, fy);
                change = a.AssignDownsizedTiles(destRow, src, srcRow, rows, fx, fy);
                break;
            }
            case 5: {
                m = resized(m, pick(0, 90), pick(0, 12));
                change = -a.Resize(Point { m.w, m.h });
                break;
            }
            case 6: {
                // Rows copied between grids of the same width, counts taken over.
                if (s.w != m.w)
                    break;
                StatBitArray const other(src);
                if (c != 0 && int64_t(srcRow) + rows != 0)
                    for (int i = 0; i < rows; ++i)
                        for (int x = 0; x < m.w; ++x)
                            if (destRow + i >= 0 && destRow + i < m.h)
                                m.set(x, destRow + i, s.get(x, srcRow + i));
                change = a.Assign(destRow, other, srcRow, rows);
                break;
            }
            case 7:
                for (auto& b : m.bits)
                    b = !b;
                a.Negate();
                change = m.count() - before;
                break;
            default: {
                StatBitArray const other(src);
                bool inside = false, outside = false;
                for (int y = 0; y < std::max(m.h, s.h); ++y)
                    for (int x = 0; x < std::max(m.w, s.w); ++x)
                        if (s.get(x, y))
                            (m.get(x, y) ? inside : outside) = true;
                int const expected = s.count() == 0 ? 1 : m.count() == 0 ? 0 : inside && outside ? 2 : outside ? 0 : 1;
                EXPECT_EQ(a.bitArrayInBitArray(other), expected);
            }
            }
            EXPECT_EQ(change, m.count() - before);
            ASSERT_TRUE(holds(a, m));
            EXPECT_TRUE(a.equals(StatBitArray(gridOf(m))));
        }
    }
}

} // namespace
