#include "graphic/Rect.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

namespace {

using hx::Point;
using hx::Rect;

TEST(Rect, EmptinessAndSizes)
{
    struct Case {
        Rect r;
        bool empty;
        int32_t width, height, area;
    } const cases[] = {
        { { 10, 20, 40, 60 }, false, 30, 40, 1200 },
        { { -10, -20, 5, -5 }, false, 15, 15, 225 },
        { { 5, 5, 5, 9 }, true, 0, 0, 0 },
        { { 5, 5, 9, 5 }, true, 0, 0, 0 },
        { { 9, 0, 5, 10 }, true, 0, 0, 0 },
        // 65536 x 65536 wraps to 0 in 32 bits; the wide product must not trap.
        { { 0, 0, 65536, 65536 }, false, 65536, 65536, 0 },
        { { INT_MIN, 0, INT_MAX, 1 }, false, -1, 1, -1 },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.r.IsEmpty(), c.empty) << c.r;
        EXPECT_EQ(c.r.Width(), c.width) << c.r;
        EXPECT_EQ(c.r.Height(), c.height) << c.r;
        EXPECT_EQ(c.r.Area(), c.area) << c.r;
    }
}

TEST(Rect, SnapsOutwardAndInwardToTheGrid)
{
    struct Case {
        Rect r;
        Point grid;
        Rect snapped, snappedMin;
    } const cases[] = {
        { { -1, -1, 1, 1 }, { 16, 16 }, { -16, -16, 16, 16 }, { 0, 0, 0, 0 } },
        { { 1, 1, 31, 31 }, { 16, 16 }, { 0, 0, 32, 32 }, { 16, 16, 16, 16 } },
        { { 5, 5, 5, 5 }, { 16, 16 }, { 0, 0, 16, 16 }, { 16, 16, 0, 0 } },
        { { 0, 0, 32, 48 }, { 16, 16 }, { 0, 0, 32, 48 }, { 0, 0, 32, 48 } },
        { { -17, -33, -15, -1 }, { 16, 8 }, { -32, -40, 0, 0 }, { -16, -32, -16, -8 } },
        { { 3, 7, 10, 12 }, { 1, 1 }, { 3, 7, 10, 12 }, { 3, 7, 10, 12 } },
        { { 3, 7, 10, 12 }, { 4, 5 }, { 0, 5, 12, 15 }, { 4, 10, 8, 10 } },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.r.Snap(c.grid), c.snapped) << c.r;
        EXPECT_EQ(c.r.SnapMin(c.grid), c.snappedMin) << c.r;
        Rect assigned = c.r;
        assigned.AssignSnap(c.grid);
        EXPECT_EQ(assigned, c.snapped) << c.r;
    }
    // The SnapMin results above of (1,1,31,31) and (-1,-1,1,1) are empty: no whole cell fits.
    EXPECT_TRUE(Rect({ 1, 1, 31, 31 }).SnapMin({ 16, 16 }).IsEmpty());
}

TEST(Rect, SubtractAreaCutsStripsFromEitherSide)
{
    struct Case {
        Rect r;
        int area;
        bool fromLeft;
        Rect strip, rest;
    } const cases[] = {
        { { 0, 0, 10, 10 }, 35, true, { 0, 0, 4, 10 }, { 4, 0, 10, 10 } },
        { { 0, 0, 10, 10 }, 35, false, { 6, 0, 10, 10 }, { 0, 0, 6, 10 } },
        { { 0, 0, 10, 10 }, 34, true, { 0, 0, 3, 10 }, { 3, 0, 10, 10 } },
        { { 0, 0, 10, 10 }, 1000, true, { 0, 0, 10, 10 }, { 10, 0, 10, 10 } },
        { { 0, 0, 10, 10 }, -5, false, { 0, 0, 10, 10 }, { 0, 0, 0, 10 } },
        { { 0, 0, 10, 10 }, 0, true, { 0, 0, 0, 10 }, { 0, 0, 10, 10 } },
        { { -20, 5, -10, 7 }, 5, true, { -20, 5, -17, 7 }, { -17, 5, -10, 7 } },
        { { 0, 0, 0, 10 }, 35, true, { 0, 0, 0, 0 }, { 0, 0, 0, 10 } },
        { { 0, 10, 10, 10 }, 35, true, { 0, 0, 0, 0 }, { 0, 10, 10, 10 } },
    };
    for (auto const& c : cases) {
        Rect r = c.r;
        EXPECT_EQ(r.AssignSubtractArea(c.area, c.fromLeft), c.strip) << c.r << " area " << c.area;
        EXPECT_EQ(r, c.rest) << c.r << " area " << c.area;
    }
}

TEST(Rect, DerivationIsTheOverlapPercentage)
{
    struct Case {
        Rect a, b;
        int score;
    } const cases[] = {
        { { 0, 0, 10, 10 }, { 5, 0, 15, 10 }, 50 },
        { { 0, 0, 10, 10 }, { 0, 0, 10, 10 }, 100 },
        { { 0, 0, 10, 10 }, { 10, 0, 20, 10 }, 0 },
        { { 0, 0, 10, 10 }, { 0, 0, 5, 5 }, 40 },
        { { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, 0 },
        { { 0, 0, 10, 10 }, { 3, 3, 3, 3 }, 0 },
        // Areas far beyond 32 bits still give the true score.
        { { -100000, -100000, 100000, 100000 }, { -100000, -100000, 100000, 100000 }, 100 },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.a.Derivation(c.b), c.score) << c.a << " / " << c.b;
        EXPECT_EQ(c.b.Derivation(c.a), c.score) << c.b << " / " << c.a;
    }
}

TEST(Rect, IntersectGivesTheCommonPartOrZero)
{
    EXPECT_EQ(Rect({ 0, 0, 10, 10 }).Intersect({ 5, -5, 15, 5 }), Rect({ 5, 0, 10, 5 }));
    EXPECT_EQ(Rect({ 0, 0, 10, 10 }).Intersect({ 10, 0, 20, 10 }), Rect({}));
}

TEST(Rect, TextForms)
{
    EXPECT_EQ(Point({ 10, -20 }).toString(), "    x: 10, y: -20");
    EXPECT_EQ(Rect({ 10, 20, 40, 60 }).toString(), "    rect:     x: 10, y: 20, 30x40");
    EXPECT_EQ(Rect({ 10, 20, 5, 60 }).toString(), "    rect:     x: 10, y: 20, 0x0");
    std::ostringstream out;
    out << Point { 1, 2 } << '|' << Rect { 0, 0, 1, 1 };
    EXPECT_EQ(out.str(), "    x: 1, y: 2|    rect:     x: 0, y: 0, 1x1");
}

TEST(Rect, PointsOrderByXThenY)
{
    EXPECT_LT(Point({ 16, 99 }), Point({ 32, 0 }));
    EXPECT_LT(Point({ 16, 16 }), Point({ 16, 32 }));
    EXPECT_EQ(Point({ 3, 4 }) + Point({ -1, 10 }), Point({ 2, 14 }));
    EXPECT_EQ(Point({ 3, 4 }) - Point({ -1, 10 }), Point({ 4, -6 }));
}

TEST(Rectlist, AreaSumsNonEmptyRectangles)
{
    hx::Rectlist list;
    list.CopyFrom({ { 0, 0, 10, 10 }, { 5, 5, 0, 0 }, { -3, -3, 0, 0 } });
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.Area(), 109u);
    list.CopyFrom({ { 0, 0, 65536, 65535 }, { 0, 0, 65536, 1 } });
    EXPECT_EQ(list.Area(), 0u); // 2^32 wraps
}

TEST(RelativeCorner, AbsolutePlacesAgainstTheChosenCorner)
{
    using RC = hx::RelativeCorner;
    struct Case {
        RC::X_Pos xPos;
        int xPart, xOffset;
        RC::Y_Pos yPos;
        int yPart, yOffset;
        Rect r;
        Point expected;
    } const cases[] = {
        { RC::FromLeft, 0, 0, RC::FromTop, 0, 0, { 10, 20, 40, 60 }, { 10, 20 } },
        { RC::FromRight, 0, 0, RC::FromBottom, 0, 0, { 10, 20, 40, 60 }, { 40, 60 } },
        { RC::FromLeft, 5000, 0, RC::FromTop, 0, 0, { 0, 0, 101, 50 }, { 50, 0 } },
        { RC::FromLeft, 5000, 0, RC::FromBottom, 0, -1, { 0, 0, 101, 50 }, { 50, 49 } },
        { RC::FromRight, -2500, 3, RC::FromTop, 10000, 0, { 0, 0, 100, 50 }, { 78, 50 } },
        // An empty rectangle has no size to take a part of.
        { RC::FromLeft, 5000, 0, RC::FromTop, 5000, 0, { 0, 0, -100, 50 }, { 0, 0 } },
    };
    for (auto const& c : cases) {
        RC corner;
        corner.Set(c.xPos, c.xPart, c.xOffset, c.yPos, c.yPart, c.yOffset);
        EXPECT_EQ(corner.Absolute(c.r), c.expected) << c.r;
    }
}

TEST(Rectlist, DeltaWordsRoundTripAndRefuseWhatTheyCannotCarry)
{
    Rect const zero {};
    EXPECT_EQ(hx::Rectlist::EncodeDeltaRect(zero, { 0, 0, 10, 10 }), 0xA036);
    EXPECT_EQ(hx::Rectlist::DecodeDeltaRect(zero, 0xA036), Rect({ 0, 0, 10, 10 }));

    Rect const previous { 100, 7, 200, 50 };
    struct Case {
        Rect current;
        bool codable;
    } const cases[] = {
        { { 100, 50, 200, 65 }, true },
        { { 69, 50, 231, 51 }, true },
        { { 131, 50, 169, 51 }, true },
        { { 68, 50, 200, 51 }, false }, // left moved by 32
        { { 100, 50, 232, 51 }, false }, // right moved by 32
        { { 100, 50, 200, 66 }, false }, // 16 rows
        { { 100, 51, 200, 60 }, false }, // does not start at the previous bottom
    };
    for (auto const& c : cases) {
        uint16_t code = hx::Rectlist::EncodeDeltaRect(previous, c.current);
        EXPECT_EQ(code != 0xFFFF, c.codable) << c.current;
        if (c.codable) {
            EXPECT_EQ(hx::Rectlist::DecodeDeltaRect(previous, code), c.current) << c.current;
        }
    }
    // The one word that would collide with "no delta" is refused as well: height 15, both moves -1.
    Rect const wide { 0, 0, 10, 0 };
    EXPECT_EQ(hx::Rectlist::EncodeDeltaRect(wide, { 1, 0, 11, 14 }), 0xEFFF);
    EXPECT_EQ(hx::Rectlist::EncodeDeltaRect(wide, { 1, 0, 11, 15 }), 0xFFFF);
}

} // namespace
