/*
 * Pins down hx::Region by comparing it with fixed expectations and with independent references.
 * Most fixed cases turn a region into text through boxText, so that one string comparison covers
 * the number, order and corners of its boxes. The random tests draw from generators with fixed
 * seeds and put the same rectangles into a second representation: a QRegion, a region united
 * rectangle by rectangle, or a pixel mask together with a pixman region. Besides the pixels, many
 * tests look at the stored form through engineRegion(), because one area can be cut into boxes in
 * many ways and only the banded cut is accepted.
 */
#include "graphic/Region.h"

#include "FullLog.h"
#include "RegionModel.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <QRect>
#include <QRegion>

#include <climits>
#include <random>
#include <sstream>

namespace {

using hx::Point;
using hx::Rect;
using hx::Rectlist;
using hx::Region;
using namespace regiontest;

// Reads the boxes from left to right and top to bottom, with a maximum area of 0 so that none is
// cut into strips. Each box in the text is followed by a space, which is why the expected strings
// end in one; an empty region gives an empty string.
std::string boxText(Region const& r)
{
    Rectlist list;
    r.GetRegionData(list, true, true, 0);
    return listed(list);
}

TEST(Region, ConstructionClampsAndSkipsEmptyRectangles)
{
    EXPECT_EQ(Region(Rect { 0, 0, 0, 10 }).NumRects(), 0);
    EXPECT_EQ(Region(Rect { 0, 0, 0, 10 }).GetRgnBox(), Rect {});
    // INT_MIN is raised by one to -2147483647, while INT_MAX stays as it is.
    EXPECT_EQ(Region(Rect { INT_MIN, 0, 10, 10 }).GetRgnBox(), (Rect { -2147483647, 0, 10, 10 }));
    EXPECT_EQ(Region(Rect { INT_MIN, INT_MIN, INT_MAX, INT_MAX }).GetRgnBox(),
        (Rect { -2147483647, -2147483647, INT_MAX, INT_MAX }));

    // The list constructor keeps coordinates beyond 16 bits, unlike AddRect below. The empty
    // middle entry is skipped, and the outer two meet at x = 100010 and become one box.
    Region fromList(Rectlist { { 100000, 0, 100010, 10 }, { 5, 5, 5, 5 }, { 100010, 0, 100020, 10 } });
    EXPECT_EQ(boxText(fromList), "(100000, 0, 100020, 10) ");

    Region r(Rect { 0, 0, 10, 10 });
    // A list without a usable rectangle still replaces the old contents: the region ends up empty
    // and its extents go back to zeros.
    r.SetRectsRgn(Rectlist { { 5, 5, 5, 5 } });
    EXPECT_EQ(r.NumRects(), 0);
    EXPECT_EQ(r.GetRgnBox(), Rect {});
    EXPECT_TRUE(bandsConsistent(r.engineRegion()));
}

TEST(Region, AddRectPassesTheSixteenBitRecord)
{
    struct Case {
        Rect added;
        char const* expected;
    };
    // AddRect keeps position and size, each cut to 16 bits, not the corners. A width of 65536
    // becomes 0 and adds nothing, 65537 becomes 1, and a left edge of 40000 becomes 40000 - 65536
    // = -25536 with its width of 10 kept. A bottom of 32768 survives because it is stored as top
    // 32767 plus height 1.
    Case const cases[] = {
        { { 0, 0, 65536, 10 }, "" },
        { { 0, 0, 65537, 10 }, "(0, 0, 1, 10) " },
        { { 40000, 0, 40010, 10 }, "(-25536, 0, -25526, 10) " },
        { { -32768, 32767, -32767, 32768 }, "(-32768, 32767, -32767, 32768) " },
        { { 3, 3, 3, 9 }, "" },
    };
    for (auto const& c : cases) {
        Region r;
        r.AddRect(c.added);
        EXPECT_EQ(boxText(r), c.expected) << c.added;
    }
    Region r;
    r.AddRect(1, 2, 0, 5);
    r.AddRect(1, 2, 5, 0);
    EXPECT_EQ(r.NumRects(), 0);
    // This overload takes x, y, width and height: 70000 - 65536 = 4464, the right edge is 4464 + 3
    // and the bottom 2 + 4.
    r.AddRect(70000, 2, 3, 4);
    EXPECT_EQ(boxText(r), "(4464, 2, 4467, 6) ");
}

TEST(Region, CopiesAreIndependentAndSelfAssignmentKeepsTheRegion)
{
    Region a = regionOf({ { 0, 0, 10, 10 }, { 20, 0, 30, 5 } });
    std::string const before = boxText(a);
    Region& same = a;
    // Source and target are one object here and in CopyFrom; a copy that emptied its target before
    // reading the source would lose the boxes.
    a = same;
    EXPECT_EQ(boxText(a), before);
    a.CopyFrom(same);
    EXPECT_EQ(boxText(a), before);

    Region b(a);
    // The serial number and the reference count belong to the object, not to its contents, so a
    // copy gets a number of its own and starts with no references.
    EXPECT_NE(b.getSerialNumber(), a.getSerialNumber());
    EXPECT_EQ(b.getRefCount(), 0);
    b.SubRect(Rect { 0, 0, 5, 5 });
    EXPECT_EQ(boxText(a), before);
    Region c;
    c = b;
    b.Clear();
    EXPECT_EQ(b.NumRects(), 0);
    EXPECT_EQ(b.GetRgnBox(), Rect {});
    // c was assigned before b was cleared, so it must still hold a without the 5x5 corner.
    EXPECT_TRUE(c.equals(a.Subtract(Region(Rect { 0, 0, 5, 5 }))));
    c.Reset(Rect { 1, 2, 3, 4 });
    EXPECT_EQ(boxText(c), "(1, 2, 3, 4) ");
    // Left 3 and right 1 make an inverted rectangle, which counts as empty.
    c.Reset(Rect { 3, 2, 1, 4 });
    EXPECT_EQ(c.NumRects(), 0);
}

TEST(Region, RegionDataVisitsInTheChosenOrderAndCutsStrips)
{
    struct Case {
        bool leftToRight, topToBottom;
        int maxArea;
        char const* expected;
    };
    // Two boxes side by side above one wide box, so that reversing the horizontal order and
    // reversing the vertical order give different lists.
    Region bands = regionOf({ { 0, 0, 5, 5 }, { 10, 0, 15, 5 }, { 0, 5, 15, 10 } });
    // With an area limit a box is cut into strips of maxArea / width rows. For 30 and the box 15
    // wide that is 2 rows, giving y 5 to 7, 7 to 9 and the rest 9 to 10, while the 5x5 boxes with
    // area 25 stay whole. Zero and negative limits cut nothing.
    Case const cases[] = {
        { true, true, 0, "(0, 0, 5, 5) (10, 0, 15, 5) (0, 5, 15, 10) " },
        { false, false, 0, "(0, 5, 15, 10) (10, 0, 15, 5) (0, 0, 5, 5) " },
        { false, true, 0, "(10, 0, 15, 5) (0, 0, 5, 5) (0, 5, 15, 10) " },
        { true, false, 0, "(0, 5, 15, 10) (0, 0, 5, 5) (10, 0, 15, 5) " },
        { true, true, 30, "(0, 0, 5, 5) (10, 0, 15, 5) (0, 5, 15, 7) (0, 7, 15, 9) (0, 9, 15, 10) " },
        { true, true, -30, "(0, 0, 5, 5) (10, 0, 15, 5) (0, 5, 15, 10) " },
    };
    for (auto const& c : cases) {
        // The list starts with a foreign box, so the comparison also shows that GetRegionData
        // replaces the contents and does not append.
        Rectlist out { { 1, 1, 2, 2 } };
        EXPECT_TRUE(bands.GetRegionData(out, c.leftToRight, c.topToBottom, c.maxArea));
        EXPECT_EQ(listed(out), c.expected) << c.leftToRight << c.topToBottom << " " << c.maxArea;
    }
    Region tall(Rect { 0, 0, 10, 25 });
    Rectlist out;
    tall.GetRegionData(out, true, true, 100);
    EXPECT_EQ(listed(out), "(0, 0, 10, 10) (0, 10, 10, 20) (0, 20, 10, 25) ");
    // A limit of 5 is less than one row of 10 pixels; the box is then handed out whole, not in
    // strips without height.
    tall.GetRegionData(out, true, true, 5);
    EXPECT_EQ(listed(out), "(0, 0, 10, 25) ");
    // For an empty region the result is false, and the list still holding the tall box is emptied.
    EXPECT_FALSE(Region().GetRegionData(out, true, true, 0));
    EXPECT_TRUE(out.empty());
}

TEST(Region, QueriesAnswerFromTheBoxes)
{
    Region r = regionOf({ { 0, 0, 10, 10 }, { 20, 0, 30, 10 }, { 0, 10, 5, 40 } });
    EXPECT_EQ(r.NumRects(), 3);
    EXPECT_EQ(r.GetRgnBox(), (Rect { 0, 0, 30, 40 }));
    EXPECT_EQ(r.Area(), 350u);
    // The answer is the largest stored box, not the largest rectangle that would fit. The 5x30 box
    // with 150 pixels wins, although (0, 0, 5, 40) with 200 pixels lies wholly inside, as the
    // RectInRegion check below shows. On equal areas the first box wins.
    EXPECT_EQ(r.GetLargestIncludedRect(), (Rect { 0, 10, 5, 40 }));
    EXPECT_EQ(regionOf({ { 0, 0, 10, 10 }, { 20, 0, 30, 10 } }).GetLargestIncludedRect(), (Rect { 0, 0, 10, 10 }));
    EXPECT_EQ(Region().GetLargestIncludedRect(), Rect {});
    EXPECT_EQ(r.GetRectFromPoint(Point { 25, 9 }), (Rect { 20, 0, 30, 10 }));
    EXPECT_EQ(r.GetRectFromPoint(Point { 15, 5 }), Rect {});
    EXPECT_TRUE(r.PointInRegion(Point { 4, 39 }));
    // Right and bottom edges are exclusive: the lower box ends at x = 5, so 4 is its last column.
    EXPECT_FALSE(r.PointInRegion(Point { 5, 39 }));
    EXPECT_EQ(r.RectInRegion(Rect { 0, 0, 10, 40 }), hx::RectanglePart);
    EXPECT_EQ(r.RectInRegion(Rect { 0, 0, 5, 40 }), hx::RectangleIn);
    // This rectangle exactly fills the gap between the two upper boxes; sharing an edge is not
    // overlapping.
    EXPECT_EQ(r.RectInRegion(Rect { 10, 0, 20, 10 }), hx::RectangleOut);

    EXPECT_EQ(r.Derivation(r), 100);
    EXPECT_EQ(r.Derivation(Region(Rect { 100, 100, 110, 110 })), 0);
    // The result is a percentage. 50 agrees with twice the shared area over the sum of both areas,
    // 2 * 100 / (100 + 300). Two empty regions give 0, although they are equal.
    EXPECT_EQ(Region(Rect { 0, 0, 10, 10 }).Derivation(Region(Rect { 0, 0, 10, 30 })), 50);
    EXPECT_EQ(Region().Derivation(Region()), 0);

    EXPECT_TRUE(Region().MightBeRelative());
    EXPECT_TRUE(r.MightBeRelative());
    EXPECT_FALSE(Region(Rect { -1, 0, 5, 5 }).MightBeRelative());

    // 65536 x 65536 pixels: the sum wraps to 0.
    Region huge(Rect { 0, 0, 65536, 65536 });
    EXPECT_EQ(huge.Area(), 0u);
    // Three more pixels on top of the wrapped sum give 3. An area of 0 therefore does not prove a
    // region empty; NumRects does.
    huge.AssignUnion(Region(Rect { 0, 65536, 3, 65537 }));
    EXPECT_EQ(huge.Area(), 3u);
}

TEST(Region, EqualityWithOffsetAndOrdering)
{
    Region a = regionOf({ { 0, 0, 10, 10 }, { 20, 5, 30, 15 } });
    Region moved(a);
    moved.OffsetRgn(Point { 5, 0 });
    // The offset is added to the argument, not to the object: moved equals a shifted by 5. Asked
    // the other way round, moved would be shifted to 10 and differ from a.
    EXPECT_TRUE(moved.equals(a, Point { 5, 0 }));
    EXPECT_FALSE(moved.equals(a));
    EXPECT_FALSE(a.equals(moved, Point { 5, 0 }));
    EXPECT_TRUE(Region().equals(Region(Rect { 4, 4, 4, 9 })));

    struct Case {
        Rectlist a, b;
        bool aLess, bLess;
    };
    // Extents are compared before the number of boxes, and that number before the boxes
    // themselves. An empty region comes before the filled one.
    Case const cases[] = {
        { {}, {}, false, false },
        { { { 0, 0, 10, 10 } }, { { 1, 0, 10, 10 } }, true, false },
        { { { 0, 0, 10, 10 } }, { { 0, 0, 10, 11 } }, true, false },
        { {}, { { 0, 0, 10, 10 } }, true, false },
        { { { 0, 0, 10, 10 } }, { { 0, 0, 10, 10 } }, false, false },
        // Same extents; fewer boxes first.
        { { { 0, 0, 10, 10 }, { 20, 0, 30, 10 } }, { { 0, 0, 10, 5 }, { 0, 5, 30, 10 }, { 20, 0, 30, 5 } }, true,
            false },
        // Same extents and count; the first differing box decides.
        { { { 0, 0, 10, 10 }, { 20, 0, 30, 10 } }, { { 0, 0, 15, 10 }, { 20, 0, 30, 10 } }, true, false },
    };
    // Both directions are asked because a strict order must answer false twice for equal regions;
    // sorting and ordered containers depend on that.
    for (auto const& c : cases) {
        Region ra = regionOf(c.a), rb = regionOf(c.b);
        EXPECT_EQ(ra.Less(rb), c.aLess) << listed(c.a) << "< " << listed(c.b);
        EXPECT_EQ(rb.Less(ra), c.bLess) << listed(c.b) << "< " << listed(c.a);
    }
}

TEST(Region, AssignScaleSnapsAndDividesToTileGrids)
{
    struct Case {
        Rectlist boxes;
        Point mul, snap;
        bool inward;
        Point div;
        char const* expected;
    };
    // The corners are multiplied, snapped to the grid and then divided. Outward, (0, 0, 17, 1)
    // grows to (0, 0, 32, 16) and becomes (0, 0, 2, 1); inward, its bottom falls to 0 and nothing
    // is left. Negative corners snap by floor and ceiling, not towards zero: x from -5 to 5
    // becomes -16 to 16. Boxes that meet after snapping are united, as 0 to 16 and 16 to 48 are.
    // Without a grid the division drops the remainder, so 21 / 2 gives 10.
    Case const cases[] = {
        { { { 0, 0, 17, 1 } }, { 1, 1 }, { 16, 16 }, false, { 16, 16 }, "(0, 0, 2, 1) " },
        { { { 0, 0, 17, 1 } }, { 1, 1 }, { 16, 16 }, true, { 16, 16 }, "" },
        { { { 0, 0, 17, 1 } }, { 1, 1 }, { 16, 16 }, false, { 1, 1 }, "(0, 0, 32, 16) " },
        { { { 3, 3, 40, 40 } }, { 1, 1 }, { 16, 16 }, true, { 1, 1 }, "(16, 16, 32, 32) " },
        { { { -5, -20, 5, -3 } }, { 1, 1 }, { 16, 16 }, false, { 16, 16 }, "(-1, -2, 1, 0) " },
        { { { 1, 1, 3, 2 } }, { 2, 3 }, { 1, 1 }, false, { 1, 1 }, "(2, 3, 6, 6) " },
        { { { 0, 0, 10, 10 }, { 30, 0, 40, 10 } }, { 1, 1 }, { 16, 16 }, false, { 16, 16 }, "(0, 0, 3, 1) " },
        { { { 7, 9, 21, 30 } }, { 1, 1 }, { 1, 1 }, false, { 2, 3 }, "(3, 3, 10, 10) " },
    };
    for (auto const& c : cases) {
        Region r = regionOf(c.boxes);
        r.AssignScale(c.mul, c.snap, c.inward, c.div);
        EXPECT_EQ(boxText(r), c.expected) << listed(c.boxes) << " snap " << c.snap << " div " << c.div;
        EXPECT_TRUE(bandsConsistent(r.engineRegion()));
    }
}

TEST(Region, AssignScaleRefusesAGridWithoutCells)
{
    // A grid with a zero or negative side leaves the region wholly unchanged: the division by 16
    // does not take place either, otherwise 17 would not remain.
    for (Point grid : { Point { 0, 16 }, Point { 16, 0 }, Point { 0, 0 }, Point { -16, 16 } }) {
        Region r(Rect { 0, 0, 17, 1 });
        r.AssignScale(Point { 1, 1 }, grid, false, Point { 16, 16 });
        EXPECT_EQ(boxText(r), "(0, 0, 17, 1) ") << grid;
    }
    // Divisors whose product is below 2 are not applied at all; INT_MIN / -1 does not trap.
    Region r(Rect { 0, 0, 17, 1 });
    r.AssignScale(Point { 1, 1 }, Point { 1, 1 }, false, Point { 0, 7 });
    EXPECT_EQ(boxText(r), "(0, 0, 17, 1) ");
    // -32768 * 65536 is exactly INT_MIN, and the divisors -1 and -2 have the product 2, which is
    // not below the bound of 2. No particular boxes are expected, only a consistent record.
    Region low(Rect { -32768, 0, -32767, 1 });
    low.AssignScale(Point { 65536, 1 }, Point { 1, 1 }, false, Point { -1, -2 });
    EXPECT_TRUE(bandsConsistent(low.engineRegion()));
}

TEST(Region, InstallsOrderedBoxesAsGiven)
{
    Region r;
    Rectlist boxes { { 0, 0, 5, 5 }, { 10, 0, 15, 5 }, { 0, 5, 15, 10 } };
    // The extents come from the caller and have to match the boxes, which must already be in band
    // order. The comparison with regionOf checks that the result equals a region built in the
    // ordinary way.
    r.SetExtentsAndOrderedRects(Rect { 0, 0, 15, 10 }, boxes);
    EXPECT_EQ(boxText(r), listed(boxes));
    EXPECT_EQ(r.GetRgnBox(), (Rect { 0, 0, 15, 10 }));
    EXPECT_TRUE(bandsConsistent(r.engineRegion()));
    EXPECT_TRUE(r.equals(regionOf(boxes)));
}

TEST(Region, QtRegionRoundTripKeepsThePixels)
{
    std::mt19937 rng(99);
    // Positions and sizes fit AddRect's 16-bit record, so nothing wraps and both regions receive
    // the same rectangles.
    std::uniform_int_distribution<int> pos(-30000, 30000), size(1, 3000), count(1, 40);
    for (int trial = 0; trial < 40; ++trial) {
        Region r;
        QRegion theirs;
        for (int n = count(rng); n > 0; --n) {
            int const x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            r.AddRect(x, y, w, h);
            theirs += QRect(x, y, w, h);
        }
        QRegion const q = Region::asQRegion(r);
        EXPECT_EQ(q, theirs);
        // q was made from our boxes, theirs by Qt's own unions; both must read back as the same
        // region.
        Region back = Region::fromQRegion(q);
        EXPECT_TRUE(back.equals(r)) << boxText(back) << "\n" << boxText(r);
        EXPECT_TRUE(Region::fromQRegion(theirs).equals(r));
    }
    EXPECT_TRUE(Region::asQRegion(Region()).isEmpty());
    EXPECT_EQ(Region::fromQRegion(QRegion()).NumRects(), 0);
}

// A region read from a file may hold any corners; a rectangle beyond a screen's 16-bit corners and
// sizes is no area of a screen and is left out, the others are kept.
TEST(Region, QtRegionRectanglesBeyondAnIntSpanAreLeftOut)
{
    struct Case {
        QPoint topLeft;
        QPoint bottomRight;
        char const* expected;
    };
    // QRect names its last pixel, Rect the edge behind it, so 109 becomes 110 and 32767 becomes
    // 32768, which is still allowed as an exclusive edge. The first span is 2147514878 pixels
    // wide; cut to 16 bits it would pass for a width of 31230, so the check has to come before any
    // narrowing.
    Case const cases[] = {
        { { -2147483647, 0 }, { 31230, 10 }, "" },
        { { 0, -2147483647 }, { 10, 31230 }, "" },
        { { INT_MIN, INT_MIN }, { INT_MAX, INT_MAX }, "" },
        { { 0, 0 }, { INT_MAX, 9 }, "" },
        // The span fits an int, not a rectangle of a screen.
        { { 1, 0 }, { INT_MAX, 9 }, "" },
        { { 32768, 0 }, { 32777, 9 }, "" },
        { { 0, -32769 }, { 9, 0 }, "" },
        { { 0, 0 }, { 65535, 9 }, "" },
        { { 32758, -32768 }, { 32767, -32759 }, "(32758, -32768, 32768, -32758) " },
        { { -32768, 0 }, { 32766, 0 }, "(-32768, 0, 32767, 1) " },
        { { 100, 200 }, { 109, 209 }, "(100, 200, 110, 210) " },
        { { -20, -10 }, { -11, -1 }, "(-20, -10, -10, 0) " },
    };
    for (Case const& c : cases) {
        QRegion const stored(QRect(c.topLeft, c.bottomRight));
        EXPECT_EQ(boxText(Region::fromQRegion(stored)), c.expected)
            << c.topLeft.x() << "," << c.topLeft.y() << " " << c.bottomRight.x() << "," << c.bottomRight.y();
    }
}

TEST(Region, PrintoutIndentsItsBoxesOneLevelDeeper)
{
    Region r = regionOf({ { 0, 0, 10, 10 }, { 20, 0, 30, 10 }, { -5, 10, 5, 12 } });
    std::ostringstream out;
    out << r;
    // Sizes are edge differences: the extents run from -5 to 30 and from 0 to 12, hence 35x12.
    EXPECT_EQ(out.str(),
        "num rects 3 extents -5,0 35x12\n"
        "    rect 0,0 10x10\n"
        "    rect 20,0 10x10\n"
        "    rect -5,10 10x2\n");
    float const before = hx::FullLog::currentTab();
    // The tab level is shared by all printouts, not kept per stream. At level 1 the boxes move
    // from 4 to 8 spaces, while the "num rects" line is not indented. The level must be put back
    // or later output would shift; EXPECT, unlike ASSERT, does not leave the test, so the line
    // that does so is reached.
    hx::FullLog::incTab(1);
    std::ostringstream nested;
    nested << Region(Rect { 1, 2, 4, 8 }) << Region();
    EXPECT_EQ(nested.str(), "num rects 1 extents 1,2 3x6\n        rect 1,2 3x6\nnum rects 0 extents 0,0 0x0\n");
    hx::FullLog::incTab(-1);
    EXPECT_EQ(hx::FullLog::currentTab(), before);
}

// What SetRectsRgn must give for any list: its rectangles united one at a time.
Region unitedOneByOne(Rectlist const& list)
{
    Region r;
    // An empty or inverted rectangle makes a region without boxes, whose union changes nothing, so
    // no check is needed here.
    for (Rect const& rect : list)
        r.AssignUnion(Region(rect));
    return r;
}

// Compares the stored boxes and not only the covered pixels: a region with the right pixels in a
// different cut fails.
void expectSameRecord(Region const& got, Region const& expected)
{
    EXPECT_EQ(describe(boxesOf(got.engineRegion())), describe(boxesOf(expected.engineRegion())));
    EXPECT_EQ(got.GetRgnBox(), expected.GetRgnBox());
    EXPECT_TRUE(bandsConsistent(got.engineRegion()));
}

TEST(Region, SetRectsRgnGivesTheUnitedRegionForOrderedAndUnorderedLists)
{
    // Many lists are almost in band order, where taking the boxes over unchanged would be wrong.
    // For instance { 0, 0, 10, 10 } and { 20, 0, 30, 5 } start together but end at different
    // heights, so the result has three boxes: both cut at y = 5, and (0, 5, 10, 10) below. Two
    // touching bands become one only if all their spans agree; a right edge of 31 instead of 30
    // keeps them apart.
    Rectlist const cases[] = {
        {},
        { { 0, 0, 10, 10 } },
        { { 0, 0, 10, 10 }, { 20, 0, 30, 10 }, { 40, 0, 41, 10 } },
        { { 0, 0, 10, 10 }, { 0, 20, 10, 30 } },
        { { 0, 0, 10, 10 }, { 0, 10, 20, 20 } },
        { { 10, 0, 20, 5 }, { 0, 10, 30, 15 }, { 5, 15, 8, 16 } },
        { { 100000, -7, 100010, 10 }, { 100020, -7, 100030, 10 } },
        // Empty and inverted rectangles anywhere are skipped.
        { { 5, 5, 5, 5 }, { 0, 0, 10, 10 }, { 3, 3, 1, 1 }, { 20, 0, 30, 10 }, { 0, 0, 0, 0 } },
        // Touching bands with the same spans are one band.
        { { 0, 0, 10, 10 }, { 0, 10, 10, 20 } },
        { { 0, 0, 10, 5 }, { 20, 0, 30, 5 }, { 0, 5, 10, 9 }, { 20, 5, 30, 9 } },
        { { 0, 0, 10, 5 }, { 20, 0, 30, 5 }, { 0, 5, 10, 9 }, { 20, 5, 31, 9 } },
        { { 0, 0, 10, 5 }, { 0, 5, 10, 9 }, { 20, 5, 30, 9 } },
        { { 0, 0, 10, 5 }, { 0, 5, 20, 9 }, { 0, 9, 10, 12 } },
        // Touching, overlapping or unordered in a band.
        { { 0, 0, 10, 10 }, { 10, 0, 20, 10 } },
        { { 0, 0, 15, 10 }, { 10, 0, 20, 10 } },
        { { 20, 0, 30, 10 }, { 0, 0, 10, 10 } },
        { { 0, 0, 10, 10 }, { 0, 0, 10, 10 } },
        // Overlapping, unordered or unevenly cut bands.
        { { 0, 0, 10, 10 }, { 0, 5, 10, 15 } },
        { { 0, 20, 10, 30 }, { 0, 0, 10, 10 } },
        { { 0, 0, 10, 10 }, { 20, 0, 30, 5 } },
        { { 0, 0, 10, 10 }, { 20, 0, 30, 12 }, { 0, 12, 5, 14 } },
    };
    for (Rectlist const& list : cases) {
        SCOPED_TRACE(listed(list));
        // Starts filled with a larger area, so that anything left over from the old contents shows
        // up.
        Region r(Rect { -5, -5, 50, 50 });
        r.SetRectsRgn(list);
        expectSameRecord(r, unitedOneByOne(list));
    }
}

TEST(Region, SetRectsRgnAgreesWithUnionsOnRandomLists)
{
    std::mt19937 rng(808);
    std::uniform_int_distribution<int> pos(-40, 80), size(0, 30), count(1, 12), change(0, 5), nudge(-1, 1);
    for (int trial = 0; trial < 400; ++trial) {
        Rectlist list;
        for (int n = count(rng); n > 0; --n) {
            int const x = pos(rng), y = pos(rng);
            // Braces evaluate their initialisers from left to right, which fixes the order of the
            // two draws; the arguments of a function call would leave it open. A size of 0 is
            // possible, so empty rectangles occur as well.
            list.push_back(Rect { x, y, x + size(rng), y + size(rng) });
        }
        SCOPED_TRACE(listed(list));
        Region const united = unitedOneByOne(list);
        Region r;
        r.SetRectsRgn(list);
        expectSameRecord(r, united);

        // A region's own box list gives the region back; small changes of it give the union.
        Rectlist boxes;
        united.GetRegionData(boxes, true, true, 0);
        r.SetRectsRgn(boxes);
        expectSameRecord(r, united);
        // Without boxes there is nothing to change, and size() - 1 would wrap around to a huge
        // upper bound.
        if (boxes.empty())
            continue;
        std::uniform_int_distribution<size_t> which(0, boxes.size() - 1);
        Rect& b = boxes[which(rng)];
        switch (change(rng)) {
        case 0:
            // Both draws may pick the same box; the list then stays in order and must give the
            // same region again.
            std::swap(b, boxes[which(rng)]);
            break;
        case 1:
            // The edges move independently by at most one pixel, which can open a gap, cause an
            // overlap with a neighbour, or empty a narrow box.
            b.left += nudge(rng);
            b.right += nudge(rng);
            break;
        case 2:
            b.top += nudge(rng);
            b.bottom += nudge(rng);
            break;
        case 3: {
            // Cut into two touching halves.
            Rect const right { (b.left + b.right) / 2, b.top, b.right, b.bottom };
            // b is shortened before the insertion, which may move the elements and leave the
            // reference invalid. A box one pixel wide gives an empty half, as (3 + 4) / 2 is 3,
            // and SetRectsRgn has to skip it.
            b.right = right.left;
            boxes.insert(boxes.begin() + (&b - boxes.data()) + 1, right);
            break;
        }
        case 4:
            boxes.push_back(b);
            break;
        default:
            boxes.erase(boxes.begin() + (&b - boxes.data()));
            break;
        }
        SCOPED_TRACE(listed(boxes));
        // r still holds the earlier region, so the result may depend on the new list alone.
        r.SetRectsRgn(boxes);
        expectSameRecord(r, unitedOneByOne(boxes));
    }
}

// The set operations of regions against the pixel model and pixman, as for the engine.
TEST(Region, RandomOperationsAgreeWithPixelModelAndPixman)
{
    std::mt19937 rng(31337);
    std::uniform_int_distribution<int> pos(-50, 120), size(0, 45), count(1, 10), pick(0, 5);
    auto randomRects = [&]() {
        Rectlist list;
        for (int n = count(rng); n > 0; --n) {
            int const x = pos(rng), y = pos(rng);
            list.push_back(Rect { x, y, x + size(rng), y + size(rng) });
        }
        return list;
    };
    auto modelOf = [](Rectlist const& list) {
        // Box takes left, right, top, bottom, whereas Rect lists left, top, right, bottom; hence
        // the different order of the corners.
        PixelMask m;
        for (Rect const& r : list)
            if (!r.IsEmpty())
                m.fill(hx::Box { r.left, r.right, r.top, r.bottom });
        return m;
    };
    auto pixmanOf = [](Rectlist const& list, pixman_region32_t* p) {
        // The same pixman region is filled again and again, so the old boxes have to go first.
        pixman_region32_clear(p);
        for (Rect const& r : list)
            if (!r.IsEmpty())
                pixman_region32_union_rect(p, p, r.left, r.top, unsigned(r.Width()), unsigned(r.Height()));
    };
    pixman_region32_t pa, pc;
    pixman_region32_init(&pa);
    pixman_region32_init(&pc);
    for (int trial = 0; trial < 40; ++trial) {
        Rectlist const start = randomRects();
        Region a(start);
        PixelMask ma = modelOf(start);
        pixmanOf(start, &pa);
        // a, ma and pa carry their state from step to step, so every operation works on the result
        // of the ones before it and not only on fresh lists.
        for (int step = 0; step < 8; ++step) {
            Rectlist const other = randomRects();
            Region const c = regionOf(other);
            PixelMask const mc = modelOf(other);
            pixmanOf(other, &pc);
            int const op = pick(rng);
            SCOPED_TRACE(::testing::Message() << "trial " << trial << " step " << step << " op " << op);
            switch (op) {
            case 0:
                a.AssignUnion(c);
                ma = ma.combined(mc, [](uint64_t x, uint64_t y) { return x | y; });
                pixman_region32_union(&pa, &pa, &pc);
                break;
            case 1:
                a = a.Intersect(c);
                ma = ma.combined(mc, [](uint64_t x, uint64_t y) { return x & y; });
                pixman_region32_intersect(&pa, &pa, &pc);
                break;
            case 2:
                a.AssignSubtract(c);
                ma = ma.combined(mc, [](uint64_t x, uint64_t y) { return x & ~y; });
                pixman_region32_subtract(&pa, &pa, &pc);
                break;
            case 3: {
                a.AssignXor(c);
                ma = ma.combined(mc, [](uint64_t x, uint64_t y) { return x ^ y; });
                // The exclusive or is put together from both differences. c without a must be
                // computed into t first, because the next subtraction overwrites pa.
                pixman_region32_t t;
                pixman_region32_init(&t);
                pixman_region32_subtract(&t, &pc, &pa);
                pixman_region32_subtract(&pa, &pa, &pc);
                pixman_region32_union(&pa, &pa, &t);
                pixman_region32_fini(&t);
                break;
            }
            case 4: {
                // Moves that keep the pixels inside the model's window.
                Rect const box = a.GetRgnBox();
                // The shift is at most 6 pixels and is narrowed so that low does not fall below
                // the window's origin nor high pass its end. If no shift qualifies the box stays
                // put, since the distribution requires its lower bound not to exceed the upper
                // one.
                auto move = [&](int low, int high) {
                    int const lo = std::max(-6, PixelMask::cOrigin - low);
                    int const hi = std::min(6, PixelMask::cOrigin + PixelMask::cSide - high);
                    return lo > hi ? 0 : std::uniform_int_distribution<int>(lo, hi)(rng);
                };
                int const dx = move(box.left, box.right), dy = move(box.top, box.bottom);
                a.OffsetRgn(Point { dx, dy });
                ma = ma.moved(dx, dy);
                pixman_region32_translate(&pa, dx, dy);
                break;
            }
            default:
                // A union with the operands swapped, where a is both argument and target.
                a = c.Union(a);
                ma = ma.combined(mc, [](uint64_t x, uint64_t y) { return x | y; });
                pixman_region32_union(&pa, &pc, &pa);
            }
            // ASSERT ends the test at the first difference, as later steps would only build on a
            // wrong state. Pixels are compared with the mask, the exact cut into boxes with
            // pixman.
            ASSERT_TRUE(bandsConsistent(a.engineRegion()));
            ASSERT_TRUE(samePixels(a.engineRegion(), ma));
            ASSERT_TRUE(sameBoxes(a.engineRegion(), &pa));
        }
    }
    pixman_region32_fini(&pa);
    pixman_region32_fini(&pc);
}

} // namespace
