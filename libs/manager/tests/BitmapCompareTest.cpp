#include "graphic/Bitmap.h"

#include "BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::Rect;
using hx::Region;
using namespace bitmaptest;

TEST(BitmapCompare, MainColourSamplesAbout256Pixels)
{
    // Column x has colour x: the sampled colours reveal the step.
    Bitmap b(100, 100, false, false);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            b.row(y)[x] = 0xAB000000u | uint32_t(x);
    // Step 40 over 10000 pixels: 250 samples at 0, 40, 80, ...; columns 0, 20, 40, 60 and 80 each
    // get 50 of them, and the smallest colour value wins the tie.
    auto [count, color] = b.GetMainColor(Region(Rect { 0, 0, 100, 100 }));
    EXPECT_EQ(count, 50u);
    EXPECT_EQ(color, 0u);

    // 10 x 10: step 4, 25 samples; columns 0, 4, 8, 2 and 6 in turn, 5 samples each.
    std::tie(count, color) = b.GetMainColor(Region(Rect { 0, 0, 10, 10 }));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(color, 0u);

    std::tie(count, color) = b.GetMainColor(Region());
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(color, 0u);
}

TEST(BitmapCompare, MainColourCarriesTheCounterAcrossRectangles)
{
    Bitmap b(20, 3, false, 0x00999999u);
    // 8 pixels, step 4. The first rectangle (3 pixels) is sampled at 0; the counter 4 moves on
    // as 1 into the second, which is sampled at (11, 2). A reset counter would sample (10, 2).
    Region r(Rect { 0, 0, 3, 1 });
    r.AddRect(Rect { 10, 2, 15, 3 });
    b.row(2)[11] = 0x00000007u;
    auto const [count, color] = b.GetMainColor(r);
    EXPECT_EQ(color, 0x00000007u); // one sample each: the smaller value wins
    EXPECT_EQ(count, 1u);
}

TEST(BitmapCompare, MainColourFollowsClipAndOrigin)
{
    Bitmap b(10, 10, false, 0x00111111u);
    b.FillRect(Rect { 5, 5, 10, 10 }, 0x00222222u);
    b.SetOrigin(Point { 5, 5 });
    b.SetClipping(Region(Rect { 0, 0, 3, 3 }));
    auto const [count, color] = b.GetMainColor(Region(Rect { -100, -100, 100, 100 }));
    EXPECT_EQ(color, 0x00222222u);
    EXPECT_EQ(count, 3u); // 9 pixels, step 4: samples 0, 4, 8
}

TEST(BitmapCompare, EqualReportsTheFirstDifferenceAndTheCount)
{
    Bitmap a(3, 3, true, 0x00102030u);
    Bitmap b(3, 3, true, 0x00102030u);
    Point first { -1, -1 };
    unsigned count = 99;
    EXPECT_TRUE(a.Equal(b, first, &count));
    EXPECT_EQ(count, 0u);

    b.row(1)[1] = 0xFF102030u; // only the top byte differs
    EXPECT_FALSE(a.Equal(b, first, &count));
    EXPECT_EQ(first, (Point { 1, 1 }));
    EXPECT_EQ(count, 1u);
    b.row(2)[0] = 0u;
    b.row(0)[2] = 0u;
    EXPECT_FALSE(a.Equal(b, first, nullptr));
    EXPECT_EQ(first, (Point { 2, 0 }));

    Bitmap wide(4, 1, true, 0u);
    Bitmap square(2, 2, true, 0u);
    first = Point { 7, 7 };
    count = 99;
    EXPECT_FALSE(wide.Equal(square, first, &count));
    EXPECT_EQ(first, (Point { 7, 7 }));
    EXPECT_EQ(count, 99u);

    Bitmap none(Point {}, false);
    Bitmap noRows(Point { 0, 5 }, false);
    EXPECT_TRUE(none.Equal(noRows, first, &count));
    EXPECT_EQ(count, 0u);
}

TEST(BitmapCompare, PsnrOverDifferingChannels)
{
    Bitmap a(8, 8, false, 0x00102030u);
    Bitmap b(8, 8, false, 0x00102030u);
    EXPECT_EQ(a.ComputePSNR(b), 0.0f);

    b.FillRect(Rect { 0, 0, 8, 8 }, 0x00112030u); // red differs by 1 everywhere: mse 1
    EXPECT_NEAR(a.ComputePSNR(b), 10.0 * std::log10(65025.0), 1e-4);

    b.FillRect(Rect { 0, 0, 8, 8 }, 0xFF112032u); // blue by 2 (mse 4), top byte ignored
    double const expected = (10.0 * std::log10(65025.0) + 10.0 * std::log10(65025.0 / 4.0)) / 2.0;
    EXPECT_NEAR(a.ComputePSNR(b), expected, 1e-4);

    Bitmap empty(Point {}, false);
    EXPECT_TRUE(std::isnan(empty.ComputePSNR(empty)));
}

TEST(BitmapCompare, DeltaBoundingRectIsInclusive)
{
    Bitmap a(10, 10, true, false);
    Bitmap b(10, 10, true, false);
    paint(a);
    paint(b);
    EXPECT_EQ(a.GetDeltaBoundingRect(b), (Rect { 10, 10, 0, 0 }));
    b.row(7)[5] ^= 0x01000000u;
    EXPECT_EQ(a.GetDeltaBoundingRect(b), (Rect { 5, 7, 5, 7 }));
    b.row(2)[8] ^= 1u;
    b.row(9)[1] ^= 1u;
    EXPECT_EQ(a.GetDeltaBoundingRect(b), (Rect { 1, 2, 8, 9 }));

    // Different sizes compare the common part only.
    Bitmap small(4, 4, true, false);
    paint(small);
    EXPECT_EQ(a.GetDeltaBoundingRect(small), (Rect { 4, 4, 0, 0 }));
}

TEST(BitmapCompare, CopyDeltaMarksUnchangedPixelsTransparent)
{
    Bitmap previous(6, 6, true, false);
    Bitmap current(6, 6, true, false);
    paint(previous);
    paint(current);
    current.row(2)[3] ^= 0x00000100u; // changed colour
    current.row(3)[3] ^= 0x7F000000u; // only the top byte: counts as unchanged
    previous.CopyDelta(Point { 1, 1 }, Rect { 2, 1, 5, 4 }, current);
    // previous(1 + x - 2, 1 + y - 1) against current(x, y), x in 2..4, y in 1..3.
    for (int y = 1; y < 4; ++y) {
        for (int x = 2; x < 5; ++x) {
            uint32_t const s = current.getPixel(x, y);
            uint32_t const before = patternAt(x - 1, y);
            uint32_t const expected = ((s ^ before) & 0xFFFFFF) == 0 ? 0xFF000000u : s;
            EXPECT_EQ(previous.getPixel(x - 1, y), expected) << x << "," << y;
        }
    }
    // Outside the area nothing changed; a rectangle beyond both bitmaps is cut.
    EXPECT_EQ(previous.getPixel(0, 0), patternAt(0, 0));
    EXPECT_EQ(previous.getPixel(4, 1), patternAt(4, 1));
    Bitmap shifted(6, 6, true, false);
    paint(shifted);
    shifted.CopyDelta(Point { 4, 4 }, Rect { -3, -3, 6, 6 }, current); // source from (0, 0) lands at (7, 7)
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(shifted.getPixel(x, y), patternAt(x, y));
    shifted.CopyDelta(Point { -2, -2 }, Rect { 0, 0, 6, 6 }, current);
    EXPECT_EQ(shifted.getPixel(0, 0), current.getPixel(2, 2));
    EXPECT_EQ(shifted.getPixel(3, 3), current.getPixel(5, 5));
    EXPECT_EQ(shifted.getPixel(4, 4), patternAt(4, 4));
}

} // namespace
