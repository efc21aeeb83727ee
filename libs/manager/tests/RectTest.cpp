#include "graphic/Rect.h"
#include "FullLog.h"
#include "mem/MemoryAtomList.h"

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

TEST(Rectlist, PrintsOneIndentedLinePerRectangle)
{
    hx::Rectlist list;
    list.CopyFrom({ { 0, 0, 1, 2 }, { 5, 5, 0, 0 } });
    std::ostringstream plain;
    plain << list;
    EXPECT_EQ(plain.str(), "    rect:     x: 0, y: 0, 1x2\n    rect:     x: 5, y: 5, 0x0\n");
    hx::FullLog::incTab(2);
    std::ostringstream indented;
    indented << list;
    hx::FullLog::incTab(-2);
    EXPECT_EQ(indented.str(),
        "        "
        "    rect:     x: 0, y: 0, 1x2\n        "
        "    rect:     x: 5, y: 5, 0x0\n");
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
        { { 100, 50, 200, 65 }, true }, { { 69, 50, 231, 51 }, true }, { { 131, 50, 169, 51 }, true },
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

namespace {

std::vector<uint8_t> coded(hx::Rectlist const& list)
{
    hx::mem::MemoryAtomList buffer;
    list.serialize(buffer);
    std::vector<uint8_t> bytes(buffer.size());
    buffer.copy(bytes.data());
    return bytes;
}

TEST(RectlistCoding, KnownBytes)
{
    struct Case {
        std::vector<Rect> rects;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        { {}, { 0x00, 0x00 } },
        { { { 0, 0, 10, 10 } }, { 0x01, 0x10, 0x36, 0xA0 } },
        { { { 100, 200, 300, 400 } }, { 0x00, 0x10, 0x64, 0x00, 0xC8, 0x00, 0x2C, 0x01, 0x90, 0x01 } },
        // Full, then delta: flags 01 in a block of two.
        { { { -1, -2, 3, 4 }, { -1, 4, 3, 6 } },
            { 0x01, 0x20, 0xFF, 0xFF, 0xFE, 0xFF, 0x03, 0x00, 0x04, 0x00, 0x00, 0x20 } },
    };
    for (auto const& c : cases) {
        hx::Rectlist list;
        list.CopyFrom(c.rects);
        EXPECT_EQ(coded(list), c.bytes) << list.size() << " rectangles";
    }
}

hx::Rectlist bands(size_t count)
{
    // Rows of one band each, as regions produce: every rectangle starts at the previous bottom.
    hx::Rectlist list;
    for (size_t i = 0; i < count; ++i) {
        int32_t y = int32_t(i) * 3;
        list.push_back({ int32_t(i % 5) * 3, y, 20 + int32_t(i % 3) * 4, y + 3 });
    }
    return list;
}

TEST(RectlistCoding, BlocksOfTwelve)
{
    auto twelve = coded(bands(12));
    EXPECT_EQ(twelve[1] >> 4, 0xC);
    EXPECT_EQ(twelve.size(), 2u + 12 * 2);

    auto thirteen = coded(bands(13));
    EXPECT_EQ(thirteen[1] >> 4, 0xD);
    EXPECT_EQ(((thirteen[1] & 0x0F) << 8) | thirteen[0], 0xFFF); // twelve delta flags
    size_t second = 2 + 12 * 2;
    EXPECT_EQ(thirteen[second + 1] >> 4, 0x1);
    EXPECT_EQ(thirteen.size(), second + 2 + 2);
}

TEST(RectlistCoding, RoundTripsAndAppends)
{
    for (size_t count : { 0u, 1u, 11u, 12u, 13u, 24u, 25u, 100u }) {
        hx::Rectlist list = bands(count);
        // Mix in rectangles that need the full form.
        if (count > 4)
            list[3] = { -500, 2000, -20, 2400 };
        hx::mem::MemoryAtomList buffer;
        list.serialize(buffer);
        buffer.push_back("tail", 4);
        hx::Rectlist back;
        back.push_back({ 1, 2, 3, 4 });
        EXPECT_EQ(back.deserialize(buffer), hx::NoError) << count;
        ASSERT_EQ(back.size(), count + 1);
        EXPECT_EQ(back[0], Rect({ 1, 2, 3, 4 }));
        EXPECT_TRUE(std::equal(list.begin(), list.end(), back.begin() + 1)) << count;
        EXPECT_EQ(buffer.size(), 4u) << "exactly one list taken";
    }
}

TEST(RectlistCoding, ShortInputIsAnError)
{
    auto bytes = coded(bands(13));
    for (size_t cut : { size_t(0), size_t(1), size_t(3), size_t(25), size_t(26), bytes.size() - 1 }) {
        hx::mem::MemoryAtomList buffer(bytes.data(), uint32_t(cut));
        hx::Rectlist list;
        EXPECT_EQ(list.deserialize(buffer), hx::sl_DataContentError) << cut;
        EXPECT_LE(list.size(), 13u);
    }
    // A header promising a full-form rectangle with two bytes behind it.
    uint8_t const truncated[] = { 0x00, 0x10, 0x01, 0x00 };
    hx::mem::MemoryAtomList buffer(truncated, 4);
    hx::Rectlist list;
    EXPECT_EQ(list.deserialize(buffer), hx::sl_DataContentError);
    EXPECT_TRUE(list.empty());
}

} // namespace
