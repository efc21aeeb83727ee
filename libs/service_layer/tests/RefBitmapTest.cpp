// The reference map: colour hashes, sizing, marker-respecting copies, clean-up, update checks and
// the display colours, on small maps and bitmaps made here.
#include "bitmap_compression/RefBitmap.h"

#include "graphic/Bitmap.h"
#include "mem/BitArray.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using hx::Point;
using hx::Rect;
using service::app_sharing::RefBitmap;

// Every cell of r set to value, the rest 0.
void expectCells(RefBitmap const& map, Rect const& r, uint16_t value)
{
    for (int y = 0; y < map.size().y; ++y)
        for (int x = 0; x < map.size().x; ++x) {
            bool const inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            ASSERT_EQ(map.cell(unsigned(x), unsigned(y)), inside ? value : 0) << x << "," << y;
        }
}

TEST(RefBitmap, ColourHashWorkedValues)
{
    struct Row {
        unsigned color;
        uint16_t hash;
    };
    // x = c ^ 0x3a694ba5; ((x + (x >> 16)) >> 1) & 0xfffc, at least 4.
    for (Row const row : { Row { 0x000000, 0xc304 }, Row { 0xffffff, 0x7778 }, Row { 0x123456, 0xdd34 },
             Row { 0x00ff00, 0xf784 }, Row { 0x3a694ba5, 4 }, Row { 0xc5964ba4, 4 } })
        EXPECT_EQ(RefBitmap::argb2ref(row.color), row.hash) << std::hex << row.color;
}

TEST(RefBitmap, ColourHashNeverLooksLikeAMarkerOrAnEmptyCell)
{
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        uint16_t const h = RefBitmap::argb2ref(random() & 0x00FFFFFFu);
        ASSERT_EQ(h & 3, 0);
        ASSERT_GE(h, 4);
    }
}

TEST(RefBitmap, ResizeKeepsTheTopLeftAndRoundsRowsToEightCells)
{
    RefBitmap map;
    map.resize(Point { 13, 5 });
    EXPECT_EQ(map.stride(), 16u);
    map.unchecked_fill(Rect { 0, 0, 13, 5 }, 0x1234);
    map.resize(Point { 13, 5 });
    expectCells(map, Rect { 0, 0, 13, 5 }, 0x1234);

    map.resize(Point { 20, 9 });
    EXPECT_EQ(map.stride(), 24u);
    expectCells(map, Rect { 0, 0, 13, 5 }, 0x1234);

    map.resize(Point { 4, 3 });
    EXPECT_EQ(map.stride(), 8u);
    expectCells(map, Rect { 0, 0, 4, 3 }, 0x1234);
}

TEST(RefBitmap, LazyAndUnionResizeFollowTheNeededSize)
{
    struct Row {
        Point start;
        Point need;
        unsigned margin;
        bool lazy;
        Point after;
    };
    for (Row const row : {
             // Outside: grows to need + margin.
             Row { { 10, 10 }, { 10, 4 }, 2, true, { 12, 6 } },
             Row { { 10, 10 }, { 3, 12 }, 2, true, { 5, 14 } },
             // Inside and need + margin smaller: shrinks to exactly need.
             Row { { 10, 10 }, { 5, 5 }, 2, true, { 5, 5 } },
             // x equal, y decides.
             Row { { 10, 10 }, { 8, 3 }, 2, true, { 8, 3 } },
             // Inside but need + margin not smaller: kept.
             Row { { 10, 10 }, { 8, 9 }, 3, true, { 10, 10 } },
             // Union: inside keeps, outside takes the larger sides + margin.
             Row { { 10, 10 }, { 5, 5 }, 2, false, { 10, 10 } },
             Row { { 10, 10 }, { 4, 10 }, 2, false, { 12, 12 } },
             Row { { 10, 10 }, { 15, 3 }, 1, false, { 16, 11 } },
         }) {
        RefBitmap map;
        map.resize(row.start);
        if (row.lazy)
            map.lazy_resize(row.need, row.margin);
        else
            map.union_resize(row.need, row.margin);
        EXPECT_EQ(map.size(), row.after) << row.need.toString() << " lazy " << row.lazy;
    }
}

TEST(RefBitmap, CopyBetweenMapsIsCutToBoth)
{
    RefBitmap from;
    from.resize(Point { 8, 8 });
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 8; ++x)
            from.unchecked_set_bit_mask(x, y, 0, uint16_t(4 * (y * 8 + x + 1)));
    RefBitmap to;
    to.resize(Point { 6, 6 });
    // Asks for 4x4 cells from (5, 5) of the source at (4, 3): 3x3 exist there, 2x3 fit.
    to.copy(Point { 4, 3 }, from, Rect { 5, 5, 9, 9 });
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool const inside = x >= 4 && y >= 3;
            uint16_t const expected = inside ? uint16_t(4 * ((y - 3 + 5) * 8 + (x - 4 + 5) + 1)) : 0;
            EXPECT_EQ(to.cell(unsigned(x), unsigned(y)), expected) << x << "," << y;
        }
}

TEST(RefBitmap, CopyWithinOneMapMovesOverlappingRowsIntact)
{
    RefBitmap map;
    map.resize(Point { 4, 6 });
    for (unsigned y = 0; y < 4; ++y)
        map.unchecked_fill(Rect { 0, int(y), 4, int(y) + 1 }, uint16_t(4 * (y + 1)));
    map.copy(Point { 0, 2 }, map, Rect { 0, 0, 4, 4 });
    for (unsigned y = 2; y < 6; ++y)
        EXPECT_EQ(map.cell(1, y), 4 * (y - 1)) << y;
}

TEST(RefBitmap, FillAndBitMaskCutRectanglesToTheMap)
{
    RefBitmap map;
    map.resize(Point { 5, 4 });
    map.fill(hx::Rectlist { Rect { -3, -3, 2, 2 }, Rect { 4, 3, 50, 50 } }, 0x1234);
    EXPECT_EQ(map.cell(0, 0), 0x1234);
    EXPECT_EQ(map.cell(1, 1), 0x1234);
    EXPECT_EQ(map.cell(2, 2), 0);
    EXPECT_EQ(map.cell(4, 3), 0x1234);

    map.set_bit_mask(hx::Rectlist { Rect { 0, 0, 5, 4 } }, 0xfffc, 1);
    EXPECT_EQ(map.cell(0, 0), 0x1235);
    EXPECT_EQ(map.cell(2, 2), 1);
    map.unchecked_and(Rect { 0, 0, 1, 1 }, 0x00ff);
    map.unchecked_or(Rect { 0, 0, 1, 1 }, 0x0200);
    EXPECT_EQ(map.cell(0, 0), 0x0235);
    // Outside the map: nothing happens.
    map.unchecked_set_bit_mask(5, 0, 0, 7);
    map.unchecked_fill(Rect { 5, 0, 9, 9 }, 9);
    EXPECT_EQ(map.cell(4, 0), 1);
}

TEST(RefBitmap, ColourCopyLeavesMarkedCells)
{
    unsigned const color = 0x00406080;
    unsigned const key = 0x00ff55ff;
    uint16_t const hash = RefBitmap::argb2ref(color);
    struct Row {
        uint16_t before; // every cell of the 4x4 area
        bool marksLeft; // bit 0 on the left half only
        bool transparent;
        unsigned pixel;
        int result;
        uint16_t left; // cell (0, 0) after
        uint16_t right; // cell (3, 0) after
    };
    for (Row const row : {
             Row { 0, false, false, color, 0, hash, hash },
             Row { 0x1235, false, false, color, 2, 0x1235, 0x1235 },
             Row { 0x1235, false, true, color, 2, 0x1235, 0x1235 },
             // Bit 1 only: the transparency-aware copy overwrites, the plain one keeps.
             Row { 0x0002 | 0x1234, false, false, color, 2, 0x1236, 0x1236 },
             Row { 0x0002 | 0x1234, false, true, color, 0, hash, hash },
             Row { 0, true, false, color, 1, 1, hash },
             // The transparent colour is written as 2, only by the transparency-aware copy.
             Row { 0, false, true, key, 0, 2, 2 },
             Row { 0, false, false, key, 0, RefBitmap::argb2ref(key), RefBitmap::argb2ref(key) },
         }) {
        RefBitmap map;
        map.resize(Point { 4, 4 });
        map.unchecked_fill(Rect { 0, 0, 4, 4 }, row.before);
        if (row.marksLeft)
            map.unchecked_fill(Rect { 0, 0, 2, 4 }, 1);
        // The top byte of the bitmap's pixels plays no part.
        hx::Bitmap bitmap(6, 6, true, row.pixel | 0x7f000000u);
        EXPECT_EQ(map.ccCopy(Point {}, bitmap, Rect { 2, 2, 6, 6 }, row.transparent, key), row.result)
            << std::hex << row.before << " " << row.transparent;
        EXPECT_EQ(map.cell(0, 0), row.left) << std::hex << row.before << " " << row.transparent;
        EXPECT_EQ(map.cell(3, 0), row.right) << std::hex << row.before << " " << row.transparent;
    }
}

TEST(RefBitmap, ColourCopyOutsideBothGivesZeroAndWritesNothing)
{
    RefBitmap map;
    map.resize(Point { 4, 4 });
    hx::Bitmap bitmap(4, 4, false, 0x00123456u);
    EXPECT_EQ(map.ccCopy(Point { 4, 0 }, bitmap, Rect { 0, 0, 4, 4 }, false, 0), 0);
    EXPECT_EQ(map.ccCopy(Point {}, bitmap, Rect { 4, 4, 8, 8 }, false, 0), 0);
    expectCells(map, Rect {}, 0);
}

TEST(RefBitmap, TileCopyReadsEachSquareAtItsOffset)
{
    RefBitmap map;
    map.resize(Point { 48, 32 });
    hx::Bitmap bitmap(64, 64, false, 0u);
    bitmap.FillRect(Rect { 8 + 16, 4, 8 + 32, 4 + 16 }, hx::RGBQUAD(0x00aabbccu));
    bitmap.FillRect(Rect { 8 + 32, 4 + 16, 8 + 48, 4 + 32 }, hx::RGBQUAD(0x00112233u));
    hx::BitArray tiles(Point { 3, 2 });
    tiles.Set(1, 0);
    tiles.Set(2, 1);
    EXPECT_FALSE(map.ccCopy(tiles, bitmap, Point { 8, 4 }, false, 0));
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 48; ++x) {
            uint16_t expected = 0;
            if (x >= 16 && x < 32 && y < 16)
                expected = RefBitmap::argb2ref(0x00aabbcc);
            else if (x >= 32 && y >= 16)
                expected = RefBitmap::argb2ref(0x00112233);
            ASSERT_EQ(map.cell(x, y), expected) << x << "," << y;
        }

    // A marked cell in one tile makes the whole call report it, and stays.
    map.unchecked_fill(Rect { 40, 20, 41, 21 }, 1);
    EXPECT_TRUE(map.ccCopy(tiles, bitmap, Point { 8, 4 }, false, 0));
    EXPECT_EQ(map.cell(40, 20), 1);
}

TEST(RefBitmap, CleanUpCountsAndStripsMarkedCells)
{
    struct Row {
        bool bit0Only;
        bool clear;
        int result;
        uint16_t marked0; // cell (0, 0) after, was 0x1235
        uint16_t marked1; // cell (1, 0) after, was 0x1236
    };
    for (Row const row : {
             Row { false, false, 1, 0x1235, 0x1236 },
             Row { false, true, 1, 1, 2 },
             Row { true, true, 1, 1, 0x1236 },
         }) {
        RefBitmap map;
        map.resize(Point { 20, 20 });
        map.unchecked_fill(Rect { 0, 0, 20, 20 }, 0x1234);
        map.unchecked_fill(Rect { 0, 0, 1, 1 }, 0x1235);
        map.unchecked_fill(Rect { 1, 0, 2, 1 }, 0x1236);
        EXPECT_EQ(map.cleanUp(Rect { 0, 0, 1, 1 }, row.bit0Only, row.clear), row.result);
        EXPECT_EQ(map.cell(0, 0), row.marked0);
        EXPECT_EQ(map.cell(1, 0), row.marked1);
        EXPECT_EQ(map.cell(2, 0), 0x1234);
    }
    RefBitmap map;
    map.resize(Point { 20, 20 });
    map.unchecked_fill(Rect { 0, 0, 20, 20 }, 0x1234);
    EXPECT_EQ(map.cleanUp(Rect { 0, 0, 2, 2 }, false, true), 0);
    map.unchecked_or(Rect { 16, 16, 20, 20 }, 1);
    // The second tile row and column are cut to the map's 4 remaining cells: all marked.
    EXPECT_EQ(map.cleanUp(Rect { 1, 1, 2, 2 }, true, false), 2);
    EXPECT_EQ(map.cleanUp(Rect { 1, 1, 1, 2 }, true, false), 0);
}

TEST(RefBitmap, AreaNeedsNoUpdateRightAfterTheSameCopy)
{
    std::mt19937 random(11);
    hx::Bitmap bitmap(40, 24, false, 0u);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            bitmap.row(y)[x] = random() % 4 == 0 ? 0x00ff55ffu : random() & 0x00FFFFFFu;
    for (bool const transparent : { false, true }) {
        RefBitmap map;
        map.resize(Point { 40, 24 });
        map.unchecked_fill(Rect { 3, 3, 9, 9 }, 1);
        map.unchecked_fill(Rect { 20, 3, 29, 9 }, 2 | 0x1234);
        map.ccCopy(Point {}, bitmap, Rect { 0, 0, 40, 24 }, transparent, 0x00ff55ff);
        EXPECT_FALSE(map.areaNeedUpdate(Point {}, bitmap, Rect { 0, 0, 40, 24 }, transparent, 0x00ff55ff));

        // A changed pixel under a bit-0 mark goes unseen; elsewhere it is found.
        uint32_t const keep = bitmap.row(5)[5];
        bitmap.row(5)[5] ^= 0x00010101u;
        EXPECT_FALSE(map.areaNeedUpdate(Point {}, bitmap, Rect { 0, 0, 40, 24 }, transparent, 0x00ff55ff));
        bitmap.row(5)[5] = keep;
        uint32_t const other = bitmap.row(20)[30];
        bitmap.row(20)[30] = other == 0x00ff55ffu ? 0x00000001u : 0x00ff55ffu;
        EXPECT_TRUE(map.areaNeedUpdate(Point {}, bitmap, Rect { 0, 0, 40, 24 }, transparent, 0x00ff55ff));
        bitmap.row(20)[30] = other;
    }
}

TEST(RefBitmap, TileUpdateCheckSetsOnlyChangedClearTiles)
{
    hx::Bitmap bitmap(48, 40, false, 0x00203040u);
    RefBitmap map;
    map.resize(Point { 48, 40 });
    map.ccCopy(Point {}, bitmap, Rect { 0, 0, 48, 40 }, false, 0);
    bitmap.row(3)[20] = 0x00ffffffu; // tile (1, 0)
    bitmap.row(35)[47] = 0x00ffffffu; // tile (2, 2), cut to 8 rows by the map
    bitmap.row(17)[1] = 0x00ffffffu; // tile (0, 1), outside the asked rectangle
    hx::BitArray tiles(Point { 3, 3 });
    tiles.Set(2, 0); // already set: not looked at, stays set
    map.areaNeedUpdate(tiles, bitmap, Rect { 1, 0, 5, 5 }, false, 0);
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 3; ++x) {
            bool const expected = (x == 1 && y == 0) || (x == 2 && y == 0) || (x == 2 && y == 2);
            EXPECT_EQ(tiles.get(x, y), expected) << x << "," << y;
        }
}

TEST(RefBitmap, DisplayColoursOfCells)
{
    struct Row {
        uint16_t cell;
        uint32_t rgb;
    };
    for (Row const row :
        { Row { 0, 0x7d1616 }, Row { 1, 0xe8d8a0 }, Row { 2, 0xc4c3a2 }, Row { 3, 0x68756a }, Row { 0x0100, 0xffffff },
            // 255 * 128 / 255 per channel.
            Row { 0x0080, 0x808080 },
            // e8, d8, a0 each times 252 / 255.
            Row { 0x00fd, 0xe5d59e } })
        EXPECT_EQ(RefBitmap::toRgb(row.cell, 0, 0), row.rgb) << std::hex << row.cell;

    RefBitmap map;
    map.resize(Point { 4, 4 });
    map.unchecked_fill(Rect { 1, 1, 3, 3 }, 2);
    map.unchecked_set_bit_mask(2, 1, 0, 0);
    hx::Bitmap shown(3, 3, false, 0x00abcdefu);
    map.copyOut(shown, Point { 1, 1 }, Rect { 1, 1, 4, 4 });
    EXPECT_EQ(shown.row(0)[0], 0x00abcdefu);
    EXPECT_EQ(shown.row(1)[1], 0xc4c3a2u);
    EXPECT_EQ(shown.row(2)[2], 0xc4c3a2u);
    EXPECT_EQ(shown.row(2)[1], 0xc4c3a2u);
    EXPECT_EQ(shown.row(1)[2], 0x7d1616u);
    EXPECT_EQ(map.toString(), "size:     x: 4, y: 4");
}

} // namespace
