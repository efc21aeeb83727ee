/*
 * Checks hx::BitArray against values worked out by hand and against Grid, a plain model that gets
 * the same changes. The fixed cases pin word layout, clipping, storage growth, iteration and
 * merging; the random ones apply an operation to array and model and compare them afterwards. Bit
 * x of a row lies in word x / 32 at position x % 32, lowest bit first, and rectangles exclude
 * their right and bottom edges. Generators have fixed seeds, so a failing trial can be run again.
 */
#include "mem/BitArray.h"

#include "BitGridModel.h"
#include "graphic/Region.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using hx::BitArray;
using hx::Point;
using hx::Rect;
using namespace bitgridtest;

TEST(BitArray, SingleBitsReportTheirChange)
{
    BitArray a(Point { 40, 3 });
    // Returns the change in the number of set bits: 1 for a new bit, 0 for one already set, and -1
    // when Reset clears one.
    EXPECT_EQ(a.Set(33u, 2u), 1);
    EXPECT_EQ(a.Set(33u, 2u), 0);
    EXPECT_TRUE(a.get(33, 2));
    EXPECT_EQ(a.Reset(33u, 2u), -1);
    EXPECT_EQ(a.Reset(33u, 2u), 0);
    // Outside the logical size nothing is written.
    EXPECT_EQ(a.Set(40u, 0u), 0);
    EXPECT_EQ(a.Set(0u, 3u), 0);
    EXPECT_TRUE(sameBits(a, Grid(40, 3)));
}

TEST(BitArray, RectanglesAreClippedAndMaskedPerWord)
{
    BitArray a(Point { 8, 8 });
    // Negative edges are cut to 0, which leaves the 3 by 3 corner.
    a.Set(Rect { -5, -5, 3, 3 });
    Grid m(8, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            m.set(x, y, true);
    EXPECT_TRUE(sameBits(a, m));

    BitArray b(Point { 64, 2 });
    // Columns 30 to 34 cross a word border: bits 30 and 31 of word 0, bits 0 to 2 of word 1.
    b.Set(Rect { 30, 0, 35, 2 });
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(b.word(0, y), 0xC0000000u);
        EXPECT_EQ(b.word(1, y), 0x7u);
    }
    // Bottom 100 is cut to the height. Row 1 loses columns 31 and 32 and keeps 30, 33 and 34.
    b.Reset(Rect { 31, 1, 33, 100 });
    EXPECT_EQ(b.word(0, 1), 0x40000000u);
    EXPECT_EQ(b.word(1, 1), 0x6u);

    std::vector<int> counts { 5, 5 };
    // Row 0 still has 5 bits and row 1 has 3, so 8 are cleared. Each count drops by its row's
    // share: 5 - 5 = 0 and 5 - 3 = 2.
    EXPECT_EQ(b.ResetWCount(Rect { 0, 0, 64, 2 }, counts), 8);
    EXPECT_EQ(counts, (std::vector<int> { 0, 2 }));
}

TEST(BitArray, ResizeGrowsStorageWithRoomAndClearsWhatFallsOutside)
{
    struct Case {
        Point from, to;
        uint32_t stride;
        int32_t rows;
    };
    // Expected storage, not logical size: 100 columns need 4 words, growing from 10 to 12 rows
    // makes room for 15, and shrinking from 100 by 10 keeps all 4 words and 10 rows.
    Case const cases[] = {
        { { 40, 10 }, { 100, 10 }, 4, 10 },
        { { 10, 10 }, { 10, 12 }, 1, 15 },
        { { 40, 300 }, { 40, 400 }, 2, 400 },
        { { 0, 0 }, { 5, 1 }, 1, 1 },
        { { 100, 10 }, { 20, 5 }, 4, 10 },
    };
    for (auto const& c : cases) {
        BitArray a(c.from);
        a.Set(Rect { 0, 0, c.from.x, c.from.y });
        // Without counting, Resize returns -1 instead of a number of cleared bits.
        EXPECT_EQ(a.Resize(c.to, false, nullptr), -1);
        EXPECT_EQ(a.wordsPerRow(), c.stride) << c.from << " to " << c.to;
        EXPECT_EQ(a.rows(), c.rows) << c.from << " to " << c.to;
        Grid m(c.to.x, c.to.y);
        for (int y = 0; y < std::min(c.from.y, c.to.y); ++y)
            for (int x = 0; x < std::min(c.from.x, c.to.x); ++x)
                m.set(x, y, true);
        EXPECT_TRUE(sameBits(a, m)) << c.from << " to " << c.to;
    }

    BitArray full(Point { 8, 8 });
    full.Set(Rect { 0, 0, 8, 8 });
    std::vector<int> counts(8, 8);
    // 64 bits shrink to 16, so 48 are cleared; rows 0 to 3 keep 4 each and the others none.
    EXPECT_EQ(full.Resize(Point { 4, 4 }, true, &counts), 48);
    EXPECT_EQ(counts, (std::vector<int> { 4, 4, 4, 4, 0, 0, 0, 0 }));
    // Growing again reuses kept storage, so bits cut off before must have been cleared or they
    // would reappear here.
    full.Resize(Point { 8, 8 }, false, nullptr);
    Grid m(8, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            m.set(x, y, true);
    EXPECT_TRUE(sameBits(full, m));
}

TEST(BitArray, RowOperationsWorkOverTheCommonWidth)
{
    BitArray a(Point { 40, 2 });
    a.Set(Rect { 0, 0, 40, 1 });
    BitArray same(a);
    // The result tells whether the destination rows already equalled the source over the compared
    // words, before the intersection changed them.
    EXPECT_TRUE(a.AssignIntersect(0, same, 0, 2));
    EXPECT_TRUE(a.equals(same));

    // Source bits past the common width do not count, also inside the last shared word.
    BitArray wider(Point { 45, 1 });
    wider.Set(Rect { 0, 0, 45, 1 });
    // Columns 40 to 44 of the source share word 1 with columns 32 to 39. They must neither make
    // the rows differ nor enter the destination, so the word stays 0xFF.
    EXPECT_TRUE(a.AssignIntersect(0, wider, 0, 1));
    EXPECT_EQ(a.word(1, 0), 0xFFu);

    BitArray narrow(Point { 10, 1 });
    narrow.Set(Rect { 0, 0, 10, 1 });
    // Only the word covering the 10 common columns is touched: columns 10 to 31 are cleared, while
    // word 1 keeps its 0xFF.
    EXPECT_FALSE(a.AssignIntersect(0, narrow, 0, 1));
    EXPECT_EQ(a.word(0, 0), 0x3FFu);
    EXPECT_EQ(a.word(1, 0), 0xFFu);

    BitArray wide(Point { 70, 3 });
    wide.Set(Rect { 5, 0, 70, 3 });
    BitArray b(Point { 40, 2 });
    // Five rows are asked for, but from source row 1 only two exist; they go to rows 0 and 1, cut
    // to 40 columns.
    b.AssignUnion(0, wide, 1, 5);
    Grid m(40, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 5; x < 40; ++x)
            m.set(x, y, true);
    EXPECT_TRUE(sameBits(b, m));
    BitArray holes(Point { 70, 1 });
    holes.Set(Rect { 10, 0, 35, 1 });
    b.AssignSubtract(1, holes, 0, 1);
    for (int x = 10; x < 35; ++x)
        m.set(x, 1, false);
    EXPECT_TRUE(sameBits(b, m));
    // A source of width 0 has no common columns, which counts as not equal.
    EXPECT_FALSE(b.AssignIntersect(0, BitArray(Point { 0, 5 }), 0, 2));
}

TEST(BitArray, DownsizedTilesOrBlocksIntoOneBit)
{
    BitArray src(Point { 7, 7 });
    src.Set(6u, 6u);
    BitArray dest(Point { 3, 3 });
    // Each destination bit stands for a 3 by 3 tile and is set when the tile holds a set bit: (6,
    // 6) falls into tile (2, 2), which the 7 by 7 source fills only in part.
    dest.AssignDownsizedTiles(0, src, 0, 7, 3, 3);
    Grid m(3, 3);
    m.set(2, 2, true);
    EXPECT_TRUE(sameBits(dest, m));

    BitArray wide(Point { 100, 4 });
    wide.Set(Rect { 95, 3, 96, 4 });
    wide.Set(Rect { 0, 0, 1, 1 });
    BitArray coarse(Point { 34, 2 });
    // Tiles of 3 by 2: (95, 3) becomes (95 / 3, 3 / 2) = (31, 1). Column 95 is the last of its
    // word, so the tile ends at a word border.
    coarse.AssignDownsizedTiles(0, wide, 0, 4, 3, 2);
    Grid c(34, 2);
    c.set(0, 0, true);
    c.set(31, 1, true);
    EXPECT_TRUE(sameBits(coarse, c));
    // A factor of 0 leaves the destination unchanged.
    coarse.AssignDownsizedTiles(0, wide, 0, 4, 0, 2);
    EXPECT_TRUE(sameBits(coarse, c));
}

TEST(BitArray, NegateKeepsBitsOutsideClear)
{
    BitArray a(Point { 33, 1 });
    a.Negate();
    EXPECT_EQ(a.word(0, 0), 0xFFFFFFFFu);
    // Only column 32 belongs to the array; the other 31 bits of the word must stay 0, or counts
    // and comparisons would include them.
    EXPECT_EQ(a.word(1, 0), 1u);
    EXPECT_EQ(a.GetRgnBox().second, 33);
}

TEST(BitArray, IteratorWalksSetBitsInRowMajorOrder)
{
    BitArray a(Point { 40, 4 });
    a.Set(5u, 0u);
    a.Set(0u, 2u);
    a.Set(39u, 2u);
    std::vector<Point> seen;
    BitArray::iterator it(Point {}, a);
    for (; !it.atEnd(); ++it)
        seen.push_back(*it);
    EXPECT_EQ(seen, (std::vector<Point> { { 5, 0 }, { 0, 2 }, { 39, 2 } }));
    // The end position is column 0 of the row after the last, and advancing from there stays put.
    EXPECT_EQ(*it, (Point { 0, 4 }));
    ++it;
    EXPECT_EQ(*it, (Point { 0, 4 }));
    // Construction moves to the first set bit at or after the given point, in the same row or a
    // later one; a start below the array gives the end position.
    EXPECT_EQ(*BitArray::iterator(Point { 5, 0 }, a), (Point { 5, 0 }));
    EXPECT_EQ(*BitArray::iterator(Point { 6, 0 }, a), (Point { 0, 2 }));
    EXPECT_EQ(*BitArray::iterator(Point { 1, 2 }, a), (Point { 39, 2 }));
    EXPECT_EQ(*BitArray::iterator(Point { 0, 9 }, a), (Point { 0, 4 }));
    EXPECT_TRUE(BitArray::iterator(Point {}, BitArray(Point { 10, 3 })).atEnd());
}

TEST(BitArray, StripesAndMergedRectangles)
{
    BitArray rows(Point { 10, 8 });
    rows.Set(3u, 0u);
    rows.Set(7u, 2u);
    rows.Set(1u, 5u);
    // The old entry must vanish: the call replaces the contents of `out`.
    std::vector<Rect> out { { 9, 9, 9, 9 } };
    // The last argument is the number of empty rows a stripe may bridge. Row 1 alone separates
    // rows 0 and 2, so they merge and span columns 3 to 7; rows 3 and 4 keep row 5 apart.
    BitArray::getConcatenatedStripes(out, rows, 1);
    EXPECT_EQ(out, (std::vector<Rect> { { 3, 0, 8, 3 }, { 1, 5, 2, 6 } }));
    BitArray::getConcatenatedStripes(out, rows, 0);
    EXPECT_EQ(out, (std::vector<Rect> { { 3, 0, 4, 1 }, { 7, 2, 8, 3 }, { 1, 5, 2, 6 } }));

    BitArray corners(Point { 8, 8 });
    corners.Set(0u, 0u);
    corners.Set(5u, 0u);
    corners.Set(0u, 5u);
    // Unlike stripes, rectangles also split within a row: columns 0 and 5 of row 0 stay separate.
    BitArray::getConcatenatedRects(out, corners, 0);
    EXPECT_EQ(out, (std::vector<Rect> { { 0, 0, 1, 1 }, { 5, 0, 6, 1 }, { 0, 5, 1, 6 } }));
    BitArray::getConcatenatedRects(out, BitArray(Point { 8, 8 }), 1);
    EXPECT_TRUE(out.empty());
}

// Merged rectangles never overlap and cover every set bit.
TEST(BitArray, MergedRectanglesCoverEveryBitOnce)
{
    std::mt19937 rng(3);
    for (int trial = 0; trial < 60; ++trial) {
        int const w = std::uniform_int_distribution<int>(1, 70)(rng),
                  h = std::uniform_int_distribution<int>(1, 40)(rng);
        BitArray a(Point { w, h });
        for (int n = std::uniform_int_distribution<int>(0, 30)(rng); n > 0; --n)
            a.Set(unsigned(rng() % unsigned(w)), unsigned(rng() % unsigned(h)));
        std::vector<Rect> out;
        // Runs through gaps 0, 1 and 2.
        unsigned const gap = trial % 3;
        BitArray::getConcatenatedRects(out, a, gap);
        Grid covered(w, h);
        for (Rect const& r : out) {
            for (int y = r.top; y < r.bottom; ++y) {
                for (int x = r.left; x < r.right; ++x) {
                    EXPECT_FALSE(covered.get(x, y)) << "covered twice: " << x << "," << y;
                    covered.set(x, y, true);
                }
            }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_TRUE(!a.get(unsigned(x), unsigned(y)) || covered.get(x, y)) << x << "," << y;
    }
}

TEST(BitArray, BoundingBoxCountAndText)
{
    BitArray a(Point { 70, 5 });
    // An empty array gives an inverted box, left and top at the size, right and bottom 0, with
    // count 0.
    EXPECT_EQ(a.GetRgnBox(), (std::pair<Rect, int> { Rect { 70, 5, 0, 0 }, 0 }));
    a.Set(Rect { 33, 1, 40, 2 });
    a.Set(69u, 3u);
    a.Set(2u, 4u);
    // The rectangle gives 7 bits and the single ones 2, so 9. Columns 2 to 69 and rows 1 to 4 make
    // the box, with exclusive right and bottom edges.
    EXPECT_EQ(a.GetRgnBox(), (std::pair<Rect, int> { Rect { 2, 1, 70, 5 }, 9 }));
    // The physical x is in words: 70 columns need 3.
    EXPECT_EQ(a.toString(), "logical size:     x: 70, y: 5, physical size:     x: 3, y: 5");
}

TEST(BitArray, RegionOfTheSetBitsMatchesUnitSquares)
{
    std::mt19937 rng(17);
    for (int trial = 0; trial < 40; ++trial) {
        int const w = std::uniform_int_distribution<int>(1, 80)(rng),
                  h = std::uniform_int_distribution<int>(1, 30)(rng);
        BitArray a(Point { w, h });
        for (int n = std::uniform_int_distribution<int>(0, 8)(rng); n > 0; --n) {
            int const x = int(rng() % unsigned(w)), y = int(rng() % unsigned(h));
            // Width or height may come out 0, and the rectangle may pass the right or bottom edge,
            // so empty and clipped input are covered too.
            a.Set(Rect { x, y, x + int(rng() % 20), y + int(rng() % 6) });
        }
        // Starts with an area outside the array, which GetRgn must replace rather than add to.
        hx::Region fast(Rect { -9, -9, -1, -1 });
        a.GetRgn(fast);
        hx::Region slow;
        // Adds the squares from the last to the first, so equality also shows that a region does
        // not depend on the order it was built in.
        for (int y = h - 1; y >= 0; --y)
            for (int x = w - 1; x >= 0; --x)
                if (a.get(unsigned(x), unsigned(y)))
                    slow.AddRect(x, y, 1, 1);
        EXPECT_TRUE(fast.equals(slow));
        EXPECT_EQ(fast.GetRgnBox(), slow.GetRgnBox());
        EXPECT_TRUE(a.equals(fast));
        BitArray b(a);
        b.Set(Rect { 0, 0, 1, 1 });
        // If bit (0, 0) was already set, b still equals both a and the region; otherwise it must
        // differ from both.
        EXPECT_EQ(b.equals(fast), b.equals(a));
        BitArray fromRegion(Point { w, h });
        fromRegion.Set(fast);
        EXPECT_TRUE(fromRegion.equals(a));
        fromRegion.Reset(fast);
        EXPECT_EQ(fromRegion.GetRgnBox().second, 0);
    }
}

// Random sequences of every changing operation against the byte-per-bit model.
TEST(BitArray, RandomOperationsAgreeWithModel)
{
    RandomGrids random { std::mt19937(2024) };
    // Captures by reference, so that all picks and grids draw from one generator and form a single
    // sequence.
    auto pick = [&random](int lo, int hi) { return random.pick(lo, hi); };
    auto randomGrid = [&random](int w, int h) { return random.grid(w, h); };
    for (int trial = 0; trial < 150; ++trial) {
        // Width and height may be 0, so empty arrays go through every operation as well.
        Grid m = randomGrid(pick(0, 90), pick(0, 12));
        BitArray a = gridOf(m);
        for (int step = 0; step < 12; ++step) {
            Grid const s = randomGrid(pick(0, 90), pick(0, 12));
            BitArray const src = gridOf(s);
            int const op = pick(0, 7);
            // Start rows reach two before the first and one past the last, and the row count may
            // be negative or too large, to exercise the clipping on both sides.
            int const destRow = pick(-2, m.h + 1), srcRow = pick(-2, s.h + 1), rows = pick(-1, 14);
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " step " << step << " op " << op);
            int const c = std::min(m.w, s.w);
            switch (op) {
            case 0: {
                // Edges may be outside the array or reversed; with right below left the model
                // loops do nothing, and the array must do the same.
                Rect const r { pick(-5, 95), pick(-3, 15), pick(-5, 95), pick(-3, 15) };
                if (pick(0, 1)) {
                    a.Set(r);
                } else {
                    std::vector<int> counts(size_t(m.h), 0);
                    for (int y = 0; y < m.h; ++y)
                        counts[size_t(y)] = m.rowCount(y);
                    int cleared = 0;
                    for (int y = std::max(r.top, 0); y < std::min(r.bottom, m.h); ++y)
                        for (int x = std::max(r.left, 0); x < std::min(r.right, m.w); ++x)
                            cleared += m.get(x, y);
                    // `cleared` was counted in the model before its bits are removed below;
                    // afterwards each entry of `counts` must equal the model's new row count.
                    EXPECT_EQ(a.ResetWCount(r, counts), cleared);
                    for (int y = 0; y < m.h; ++y)
                        for (int x = 0; x < m.w; ++x)
                            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                                m.set(x, y, false);
                    for (int y = 0; y < m.h; ++y)
                        EXPECT_EQ(counts[size_t(y)], m.rowCount(y));
                    break;
                }
                for (int y = std::max(r.top, 0); y < std::min(r.bottom, m.h); ++y)
                    for (int x = std::max(r.left, 0); x < std::min(r.right, m.w); ++x)
                        m.set(x, y, true);
                break;
            }
            case 1: {
                // Intersection over the words covering the common width.
                int const end = c == 0 ? 0 : std::min(m.w, ((c - 1) / 32 + 1) * 32);
                int const n = std::min(rows, std::min(m.h, s.h));
                // With a common width but no rows to compare the result stays true.
                bool equal = c != 0;
                for (int i = 0; i < n; ++i)
                    for (int x = 0; x < end; ++x) {
                        // Source columns between c and the word's end read as 0, so the
                        // destination loses its bits there.
                        bool const sv = x < c && s.get(x, srcRow + i);
                        if (destRow + i >= 0 && destRow + i < m.h) {
                            // Compared before the next line changes the model bit, since the
                            // result describes the rows as they were.
                            equal = equal && m.get(x, destRow + i) == sv;
                            m.set(x, destRow + i, m.get(x, destRow + i) && sv);
                        }
                    }
                EXPECT_EQ(a.AssignIntersect(destRow, src, srcRow, rows), equal);
                break;
            }
            case 2:
            case 3: {
                // For the union the model gets the row count cut to the smaller height; for the
                // subtraction it gets the count as drawn.
                combineRows(m, s, destRow, srcRow, op == 2 ? std::min(rows, std::min(m.h, s.h)) : rows, op == 2);
                if (op == 2)
                    a.AssignUnion(destRow, src, srcRow, rows);
                else
                    a.AssignSubtract(destRow, src, srcRow, rows);
                break;
            }
            case 4: {
                int const fx = pick(1, 4), fy = pick(1, 4);
                downsize(m, s, destRow, srcRow, rows, fx, fy);
                a.AssignDownsizedTiles(destRow, src, srcRow, rows, fx, fy);
                break;
            }
            case 5:
                for (auto& b : m.bits)
                    b = !b;
                a.Negate();
                break;
            case 6: {
                // Despite its name this may be larger than m in either direction; bits that stay
                // inside are kept, so the difference of the counts is what Resize clears.
                Grid const smaller = resized(m, pick(0, 100), pick(0, 20));
                std::vector<int> counts(size_t(m.h), 0);
                for (int y = 0; y < m.h; ++y)
                    counts[size_t(y)] = m.rowCount(y);
                int const cleared = m.count() - smaller.count();
                EXPECT_EQ(a.Resize(Point { smaller.w, smaller.h }, true, &counts), cleared);
                for (int y = 0; y < m.h; ++y)
                    EXPECT_EQ(counts[size_t(y)], y < smaller.h ? smaller.rowCount(y) : 0);
                // Only now, since the loop above still needs the old height; later steps work with
                // the new size.
                m = smaller;
                break;
            }
            default: {
                // Width and height are swapped, and bit (x, y) goes to (y, x), a mirroring along
                // the diagonal: (5, 1) becomes (1, 5). The source must stay as it is, which the
                // check after the switch confirms.
                BitArray t(Point { m.h, m.w });
                t.assignRotated90(a);
                Grid tm(m.h, m.w);
                for (int y = 0; y < m.h; ++y)
                    for (int x = 0; x < m.w; ++x)
                        tm.set(y, x, m.get(x, y));
                EXPECT_TRUE(sameBits(t, tm));
            }
            }
            // Ends the test at the first mismatch, because every later step would start from
            // states that already differ.
            ASSERT_TRUE(sameBits(a, m));
            // The array built from the model is new, while a may hold spare words and rows from
            // earlier resizes; these must not affect equality.
            EXPECT_TRUE(a.equals(gridOf(m)));
            // Starts as the inverted box that an empty array reports, so a model without set bits
            // needs no case of its own.
            Rect expected { m.w, m.h, 0, 0 };
            for (int y = 0; y < m.h; ++y)
                for (int x = 0; x < m.w; ++x)
                    if (m.get(x, y))
                        expected = Rect { std::min(expected.left, x), std::min(expected.top, y),
                            std::max(expected.right, x + 1), std::max(expected.bottom, y + 1) };
            EXPECT_EQ(a.GetRgnBox(), (std::pair<Rect, int> { expected, m.count() }));
        }
    }
}

} // namespace
