/*
 * Checks bitmap memory, clipping, drawing and scaling on small pictures whose pixels are known
 * exactly. The tests run an operation and compare the outcome through snapshot, pixelsOfColor or
 * getPixel. Two fill tests share fillCases: setUp applies a case's origin and clip to the bitmap,
 * while modelMask works out separately which pixels must change. Filled rectangles are half-open,
 * and adding the origin to a logical point gives its pixel position.
 */
#include "graphic/Bitmap.h"
#include "graphic/BitmapContext.h"

#include "BitmapTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <climits>
#include <optional>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::Rect;
using hx::Region;
using namespace bitmaptest;

TEST(Bitmap, ColourConstructorClearsTheTopByteWithoutTransparency)
{
    Bitmap opaque(2, 2, false, 0x12345678u);
    Bitmap alpha(2, 2, true, 0x12345678u);
    EXPECT_EQ(snapshot(opaque), std::vector<uint32_t>(4, 0x00345678u));
    EXPECT_EQ(snapshot(alpha), std::vector<uint32_t>(4, 0x12345678u));
    EXPECT_EQ(opaque.m_backgroundColor.value, 0u);
}

TEST(Bitmap, InitCountsOwnBuffersOnly)
{
    // The counter is static and shared by all bitmaps in the process, so the test compares with
    // its starting value, not with zero.
    int32_t const before = Bitmap::m_allocatedMemory.load();
    {
        Bitmap b(Point { 0, 5 }, false);
        EXPECT_EQ(b.m_pixels, nullptr);
        EXPECT_EQ(b.GetClipping().NumRects(), 0);
        EXPECT_EQ(Bitmap::m_allocatedMemory.load(), before);

        b.Init(3, 4);
        EXPECT_NE(b.m_pixels, nullptr);
        // 3 x 4 pixels of 4 bytes are 48 bytes. The adopted 2 x 3 buffer below counts its 24 in
        // the same way, although the caller allocated it.
        EXPECT_EQ(Bitmap::m_allocatedMemory.load(), before + 48);
        EXPECT_EQ(b.GetClipping().GetRgnBox(), (Rect { 0, 0, 3, 4 }));

        b.Init_w_QImage(5, 5);
        EXPECT_TRUE(b.isQImageManagingPixelBuffer());
        // The 48 bytes of the earlier buffer are gone, and pixels held by the QImage are left out
        // of the counter.
        EXPECT_EQ(Bitmap::m_allocatedMemory.load(), before);

        // An adopted buffer becomes the bitmap's own.
        b.Init_wo_Context(new unsigned int[6], 2, 3, true);
        EXPECT_FALSE(b.isQImageManagingPixelBuffer());
        EXPECT_TRUE(b.m_hasAlpha);
        EXPECT_EQ(Bitmap::m_allocatedMemory.load(), before + 24);

        // A refused size also gives up the buffer held before, or the counter would stay 24 too
        // high.
        b.Init(-1, 5);
        EXPECT_EQ(b.m_pixels, nullptr);
        EXPECT_EQ(Bitmap::m_allocatedMemory.load(), before);
        b.Init(1 << 14, 1 << 14); // above the size limit
        EXPECT_EQ(b.m_pixels, nullptr);
        EXPECT_EQ(b.pitch(), 0);
        b.Init(4, 4);
    }
    EXPECT_EQ(Bitmap::m_allocatedMemory.load(), before);
    EXPECT_FALSE(hx::BitmapContext::IsContextManagingPixelBuffer());
}

TEST(Bitmap, QImageSharesThePixels)
{
    // The last argument asks for a QImage buffer. The fill goes through Bitmap and is read back
    // through QImage, which works only if both use the same memory.
    Bitmap b(4, 3, false, true);
    ASSERT_TRUE(b.isQImageManagingPixelBuffer());
    b.FillRect(Rect { 1, 1, 3, 2 }, 0x00112233u);
    // QImage reports RGB32 pixels with a top byte of 0xFF, so only the low three bytes are
    // compared.
    EXPECT_EQ(b.image()->pixel(2, 1) & 0xFFFFFFu, 0x112233u);
    EXPECT_EQ(b.image()->format(), QImage::Format_RGB32);
    b.Init(2, 2);
    EXPECT_FALSE(b.isQImageManagingPixelBuffer());
}

TEST(Bitmap, ClipStackAndOrigin)
{
    Bitmap b(10, 10, false, 0u);
    b.PushClipping();
    b.SetOrigin(Point { 3, 3 });
    b.SetClipping(Region(Rect { 0, 0, 100, 100 }));
    // SetClipping cuts the region to the bitmap in logical coordinates: with the origin at 3, the
    // 10 pixels end at logical 7.
    EXPECT_EQ(b.GetClipping().GetRgnBox(), (Rect { 0, 0, 7, 7 }));
    b.TranslateOrigin(Point { -1, 2 });
    EXPECT_EQ(b.GetOrigin(), (Point { 2, 5 }));
    b.PopClipping();
    EXPECT_EQ(b.GetOrigin(), (Point {}));
    EXPECT_EQ(b.GetClipping().GetRgnBox(), (Rect { 0, 0, 10, 10 }));

    // This removes the entry that Init made. From here on the origin reads as zero, and
    // TranslateOrigin and SetClipping have no effect.
    b.PopClipping();
    EXPECT_EQ(b.GetClipping().NumRects(), 0);
    EXPECT_EQ(b.GetOrigin(), (Point {}));
    b.TranslateOrigin(Point { 5, 5 }); // nothing to move
    b.SetClipping(Region(Rect { 0, 0, 4, 4 }));
    EXPECT_EQ(b.GetOrigin(), (Point {}));
    EXPECT_EQ(b.GetClipping().NumRects(), 0);
    // Without a clip entry fills still stay inside the bitmap.
    b.FillRect(Rect { -5, -5, 50, 50 }, 0x00ABCDEFu);
    EXPECT_EQ(snapshot(b), std::vector<uint32_t>(100, 0x00ABCDEFu));
}

// A fill case: bitmap size, origin, clip region (logical; none keeps the clip that Init set,
// the bitmap's own rectangle in logical coordinates), rectangle.
struct FillCase {
    char const* name;
    Point size;
    Point origin;
    std::optional<hx::Rectlist> clip;
    Rect r;
};

// Holds no expected results, because modelMask derives them. For example, "origin pushes out"
// moves the rectangle to x 6 to 10 and y 4 to 8, of which the 8 x 6 bitmap keeps 2 x 2 pixels.
std::vector<FillCase> fillCases()
{
    return {
        { "inside", { 8, 6 }, {}, std::nullopt, { 1, 1, 4, 3 } },
        { "whole rows", { 8, 6 }, {}, std::nullopt, { 0, 2, 8, 5 } },
        { "beyond every edge", { 8, 6 }, {}, std::nullopt, { -3, -3, 20, 20 } },
        { "left of the bitmap", { 8, 6 }, {}, std::nullopt, { -10, 0, -1, 6 } },
        { "origin moves right", { 20, 6 }, { 10, 0 }, std::nullopt, { 0, 0, 5, 5 } },
        { "origin pushes out", { 8, 6 }, { 6, 4 }, std::nullopt, { 0, 0, 5, 5 } },
        { "negative origin", { 8, 6 }, { -2, -1 }, std::nullopt, { 0, 0, 5, 5 } },
        { "clip of two boxes", { 8, 6 }, {}, hx::Rectlist { { 0, 0, 2, 6 }, { 5, 1, 8, 3 } }, { 1, 0, 7, 6 } },
        { "clip and origin", { 8, 6 }, { 2, 1 }, hx::Rectlist { { -1, -1, 3, 2 } }, { -5, -5, 10, 10 } },
        { "clip outside means none", { 8, 6 }, {}, hx::Rectlist { { 50, 50, 60, 60 } }, { 2, 2, 4, 4 } },
        { "empty rectangle", { 8, 6 }, {}, std::nullopt, { 4, 4, 4, 9 } },
        { "extreme coordinates", { 8, 6 }, { 3, 3 }, std::nullopt, { INT_MIN, INT_MIN, INT_MAX, INT_MAX } },
    };
}

// Sets the origin before the clip, because SetClipping limits the region by the origin in force. A
// case without a clip leaves the one from Init alone.
void setUp(Bitmap& b, FillCase const& c)
{
    b.SetOrigin(c.origin);
    if (c.clip) {
        Region clip;
        for (Rect const& r : *c.clip)
            clip.AddRect(r);
        b.SetClipping(clip);
    }
}

// Whether the pixel (x, y) is addressed: its logical point lies in r and, when any pixel of the
// bitmap lies in the clip, in the clip.
std::vector<bool> modelMask(FillCase const& c)
{
    // The default clip stays at logical (0, 0) when the origin moves. In "extreme coordinates" the
    // origin (3, 3) thus leaves only x 3 to 7 and y 3 to 5 painted, although the rectangle covers
    // the whole bitmap.
    hx::Rectlist const clip = c.clip.value_or(hx::Rectlist { Rect { 0, 0, c.size.x, c.size.y } });
    auto inClip = [&](int lx, int ly) {
        for (Rect const& r : clip)
            if (contains(r, lx, ly))
                return true;
        return false;
    };
    // A clip that meets no pixel of the bitmap is ignored, which must be known before the mask is
    // built. "clip outside means none" therefore still paints its 2 x 2 rectangle.
    bool clipLimits = false;
    for (int y = 0; y < c.size.y; ++y)
        for (int x = 0; x < c.size.x; ++x)
            clipLimits = clipLimits || inClip(x - c.origin.x, y - c.origin.y);
    std::vector<bool> mask;
    for (int y = 0; y < c.size.y; ++y) {
        for (int x = 0; x < c.size.x; ++x) {
            // Turning the pixel into a logical point, instead of moving the rectangle by the
            // origin, keeps sums such as INT_MAX + 3 out of the model.
            int const lx = x - c.origin.x;
            int const ly = y - c.origin.y;
            bool const inRect = int64_t(lx) >= c.r.left && int64_t(lx) < c.r.right && int64_t(ly) >= c.r.top
                && int64_t(ly) < c.r.bottom;
            mask.push_back(inRect && (!clipLimits || inClip(lx, ly)));
        }
    }
    return mask;
}

TEST(Bitmap, FillsFollowOriginClipAndEdges)
{
    uint32_t const color = 0x7F406080u;
    for (FillCase const& c : fillCases()) {
        for (bool hasAlpha : { false, true }) {
            Bitmap b(c.size.x, c.size.y, hasAlpha, false);
            paint(b);
            setUp(b, c);
            b.FillRect(c.r, color);
            std::vector<bool> const mask = modelMask(c);
            std::vector<uint32_t> const got = snapshot(b);
            for (size_t i = 0; i < got.size(); ++i) {
                // snapshot and modelMask both go row by row, so index i means x = i % width and y
                // = i / width. paint writes raw words, so untouched pixels keep their top byte
                // even in a bitmap without transparency.
                uint32_t const before = patternAt(int(i) % c.size.x, int(i) / c.size.x);
                uint32_t const expected = mask[i] ? (hasAlpha ? color : color & 0xFFFFFF) : before;
                ASSERT_EQ(got[i], expected) << c.name << " pixel " << i << " alpha " << hasAlpha;
            }
        }
    }
}

// Computes each colour byte as (old * t + new * (255 - t)) >> 8, so t is the share of the old
// pixel. The loop stops at the third byte, so the top byte of the result is 0 whatever the inputs
// hold.
uint32_t blendModel(uint32_t pixel, unsigned t, uint32_t color)
{
    uint32_t out = 0;
    for (int s = 0; s <= 16; s += 8)
        out |= ((((pixel >> s) & 0xFF) * t + ((color >> s) & 0xFF) * (255 - t)) >> 8) << s;
    return out;
}

TEST(Bitmap, TransparentFillsBlendWhereFillsWouldPaint)
{
    for (FillCase const& c : fillCases()) {
        for (unsigned t : { 0u, 1u, 128u, 255u }) {
            Bitmap b(c.size.x, c.size.y, false, false);
            paint(b);
            setUp(b, c);
            b.FillTransparentRect(c.r, static_cast<unsigned char>(t), 0xAA336699u);
            std::vector<bool> const mask = modelMask(c);
            std::vector<uint32_t> const got = snapshot(b);
            for (size_t i = 0; i < got.size(); ++i) {
                uint32_t const before = patternAt(int(i) % c.size.x, int(i) / c.size.x);
                ASSERT_EQ(got[i], mask[i] ? blendModel(before, t, 0xAA336699u) : before)
                    << c.name << " pixel " << i << " t " << t;
            }
        }
    }

    // The shift divides by 256, not 255, so neither end of t gives an exact copy: 0xFF * 255 >> 8
    // is 0xFE, and 0x10 * 255 >> 8 is 0x0F.
    Bitmap b(1, 1, false, 0x00102030u);
    b.FillTransparentRect(Rect { 0, 0, 1, 1 }, 0, 0x00FFFFFFu);
    EXPECT_EQ(b.getPixel(0, 0), 0x00FEFEFEu);
    b.FillRect(Rect { 0, 0, 1, 1 }, 0x00102030u);
    b.FillTransparentRect(Rect { 0, 0, 1, 1 }, 255, 0x00FFFFFFu);
    EXPECT_EQ(b.getPixel(0, 0), 0x000F1F2Fu);
}

TEST(Bitmap, TransparentRegionFillBlendsEachPixelOnce)
{
    Bitmap b(6, 6, false, 0x00808080u);
    // The boxes share x and y 2 to 3. One blend of 0x80 with black at t 128 gives 128 * 128 >> 8 =
    // 0x40; blending the shared pixels twice would give 0x20.
    Region r(Rect { 0, 0, 4, 4 });
    r.AddRect(Rect { 2, 2, 6, 6 });
    b.FillTransparentRegion(r, 128, 0u);
    EXPECT_EQ(b.getPixel(3, 3), 0x00404040u);
    EXPECT_EQ(b.getPixel(0, 5), 0x00808080u);
    EXPECT_EQ(b.getPixel(5, 5), 0x00404040u);
}

TEST(Bitmap, ReplaceColorStaysInsideTheBitmap)
{
    Bitmap b(4, 3, true, 0x11111111u);
    b.FillRect(Rect { 0, 0, 2, 3 }, 0x22222222u);
    b.ReplaceColor(Rect { -5, -5, 50, 50 }, 0x11111111u, 0x33333333u);
    EXPECT_EQ(pixelsOfColor(b, 0x33333333u), "(2,0) (3,0) (2,1) (3,1) (2,2) (3,2) ");
    b.ReplaceColor(Rect { 0, 0, 1, 1 }, 0x22222222u, 0x44444444u);
    EXPECT_EQ(pixelsOfColor(b, 0x44444444u), "(0,0) ");
}

TEST(Bitmap, DrawRectUsesTheExclusiveEdges)
{
    Bitmap b(6, 6, false, 0u);
    b.DrawRect(Rect { 0, 0, 3, 2 }, 0x00FF0000u);
    // The right and bottom sides lie on x = 3 and y = 2, one past where FillRect stops, and the
    // corner (3, 2) where they meet stays unpainted.
    EXPECT_EQ(pixelsOfColor(b, 0x00FF0000u), "(0,0) (1,0) (2,0) (3,0) (0,1) (3,1) (0,2) (1,2) (2,2) ");

    Bitmap edge(4, 4, false, 0u);
    // All four sides lie outside the bitmap, at -1 or 4. They are dropped, not moved to the
    // nearest edge.
    edge.DrawRect(Rect { -1, -1, 4, 4 }, 0x00FF0000u);
    EXPECT_EQ(pixelsOfColor(edge, 0x00FF0000u), "");
    edge.DrawRect(Rect { 1, 1, 3, 3 }, 0x00FF0000u);
    EXPECT_EQ(pixelsOfColor(edge, 0x00FF0000u), "(1,1) (2,1) (3,1) (1,2) (3,2) (1,3) (2,3) ");
}

TEST(Bitmap, DrawLineChoosesPixelsByTheirDistanceFromTheLine)
{
    struct Case {
        Point a, b;
        char const* pixels;
    };
    // Both end points are painted, and a tie goes to the smaller coordinate in either direction:
    // from (0, 0) to (4, 2) the line passes (1, 0.5) and takes (1, 0). The strings follow row
    // order, not drawing order.
    Case const cases[] = {
        { { 0, 0 }, { 4, 2 }, "(0,0) (1,0) (2,1) (3,1) (4,2) " },
        { { 4, 2 }, { 0, 0 }, "(0,0) (1,0) (2,1) (3,1) (4,2) " },
        { { 0, 4 }, { 4, 0 }, "(4,0) (3,1) (2,2) (1,3) (0,4) " },
        { { 1, 0 }, { 2, 4 }, "(1,0) (1,1) (1,2) (2,3) (2,4) " },
        { { 2, 2 }, { 2, 2 }, "(2,2) " },
        { { 0, 3 }, { 5, 3 }, "(0,3) (1,3) (2,3) (3,3) (4,3) (5,3) " },
        { { -3, 1 }, { 8, 1 }, "(0,1) (1,1) (2,1) (3,1) (4,1) (5,1) " }, // beyond both edges
        { { -20, -20 }, { -1, -1 }, "" },
        { { 5, 5 }, { 9, 9 }, "(5,5) " },
    };
    for (Case const& c : cases) {
        Bitmap b(6, 6, false, 0u);
        b.DrawLine(c.a, c.b, 0x00FFFFFFu);
        EXPECT_EQ(pixelsOfColor(b, 0x00FFFFFFu), c.pixels) << c.a << " to " << c.b;
    }
}

// A line drawn into a small bitmap shows exactly the part of the same line drawn into a larger
// one: the edges cut the line but never change which pixels it takes.
TEST(Bitmap, LinesCutAtTheEdgesKeepTheirPixels)
{
    Point const ends[][2] = { { { -7, -3 }, { 13, 9 } }, { { 12, 1 }, { -5, 6 } }, { { 3, -9 }, { 5, 15 } },
        { { -4, 10 }, { 11, -6 } }, { { 9, 2 }, { 2, 9 } } };
    for (auto const& e : ends) {
        Bitmap big(40, 40, false, 0u);
        // Logical (x, y) now lands on pixel (x + 20, y + 20). All the end points fit into the big
        // bitmap, so it shows the lines uncut.
        big.SetOrigin(Point { 20, 20 });
        big.DrawLine(e[0], e[1], 0x00FFFFFFu);
        Bitmap small(8, 8, false, 0u);
        small.DrawLine(e[0], e[1], 0x00FFFFFFu);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(small.getPixel(x, y), big.getPixel(x + 20, y + 20))
                    << e[0] << e[1] << " at " << x << "," << y;
        // Without this, a line that missed the small bitmap would pass by comparing blank with
        // blank.
        EXPECT_NE(pixelsOfColor(small, 0x00FFFFFFu), "");
    }
}

TEST(Bitmap, DrawingFollowsOriginAndClip)
{
    Bitmap b(6, 6, false, 0u);
    b.SetOrigin(Point { 1, 1 });
    b.SetClipping(Region(Rect { 0, 0, 2, 2 }));
    // Single pixels test the clip region at their pixel position, after the origin is added.
    b.DrawLine(Point { -1, -1 }, Point { 4, 4 }, 0x00FFFFFFu);
    // The line covers pixels 0 to 5, and the clip box 0 to 2 is applied to those positions. A test
    // in logical coordinates, as fills make it, would have left (1,1) and (2,2).
    EXPECT_EQ(pixelsOfColor(b, 0x00FFFFFFu), "(0,0) (1,1) ");

    b.PopClipping(); // no clip entry: the clip region is empty and nothing is drawn
    b.DrawPixelLocked(Point { 3, 3 }, 0x00FF0000u);
    EXPECT_EQ(pixelsOfColor(b, 0x00FF0000u), "");
}

TEST(Bitmap, InvertSwapsAndInvertsBytes)
{
    struct Case {
        bool transparency, swap;
        uint32_t result;
    };
    // The top byte is inverted before the bytes are reversed: 0x11223344 becomes 0xEE223344 and
    // then 0x443322EE. The other order would give 0xBB332211.
    Case const cases[] = {
        { false, false, 0x11223344u },
        { true, false, 0xEE223344u },
        { false, true, 0x44332211u },
        { true, true, 0x443322EEu },
    };
    for (Case const& c : cases) {
        Bitmap b(3, 2, true, 0x11223344u);
        // Cut to the 3 x 2 bitmap, this rectangle covers just (1, 0) and (2, 0).
        b.Invert(Rect { 1, -4, 9, 1 }, c.transparency, c.swap);
        EXPECT_EQ(b.getPixel(1, 0), c.result) << c.transparency << c.swap;
        EXPECT_EQ(b.getPixel(2, 0), c.result) << c.transparency << c.swap;
        EXPECT_EQ(b.getPixel(0, 0), 0x11223344u);
        EXPECT_EQ(b.getPixel(1, 1), 0x11223344u);
    }
}

TEST(Bitmap, FlipYExchangesRows)
{
    // With 3 rows the middle one is its own partner, and with 1 row nothing moves.
    for (int h : { 1, 3, 4 }) {
        Bitmap b(3, h, true, false);
        paint(b);
        b.FlipY();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 3; ++x)
                ASSERT_EQ(b.getPixel(x, y), patternAt(x, h - 1 - y)) << h;
    }
    Bitmap empty(Point {}, false);
    empty.FlipY();
    EXPECT_EQ(empty.m_pixels, nullptr);
}

TEST(Bitmap, PixelAddressesAndText)
{
    Bitmap b(4, 2, false, 0u);
    auto* base = reinterpret_cast<char*>(b.m_pixels);
    // Four pixels of 4 bytes make a row offset of 16. An address inside a pixel counts as the next
    // one: 5 bytes are 1.25 pixels and give x = 2.
    EXPECT_EQ(b.GetPixelFromAddr(base + 5), (Point { 2, 0 }));
    EXPECT_EQ(b.GetPixelFromAddr(base + 16), (Point { 0, 1 }));
    EXPECT_EQ(b.toString(), "has buffer: yes, size:     x: 4, y: 2, row offset: 16");
    Bitmap empty(Point { 0, 3 }, false);
    EXPECT_EQ(empty.toString(), "has buffer: no, size:     x: 0, y: 3, row offset: 0");
    EXPECT_EQ(empty.GetPixelFromAddr(base), (Point {}));
}

TEST(ScaleBitBlt, NearestPixelSampling)
{
    Bitmap two(2, 2, true, false);
    paint(two);
    Bitmap four(4, 4, false, 0u);
    hx::ScaleBitBlt(two, four, Rect { 0, 0, 2, 2 }, Rect { 0, 0, 4, 4 });
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(four.getPixel(x, y), patternAt(x / 2, y / 2) & 0xFFFFFF) << x << "," << y;

    paint(four);
    Bitmap half(2, 2, false, 0u);
    // Halving takes source columns and rows 0 and 2 and skips the others; nothing is averaged.
    hx::ScaleBitBlt(four, half, Rect { 0, 0, 4, 4 }, Rect { 0, 0, 2, 2 });
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            ASSERT_EQ(half.getPixel(x, y), patternAt(2 * x, 2 * y) & 0xFFFFFF);
}

TEST(ScaleBitBlt, PartsOutsideEitherBitmapAreSkippedButCounted)
{
    Bitmap src(4, 4, true, false);
    paint(src);
    // Destination rectangle from -2: the inside part shows what a larger bitmap would show there.
    Bitmap d(3, 3, false, 0x00010101u);
    // The 8 x 8 destination rectangle doubles the source. Pixel 0 lies 2 steps inside it and so
    // reads source column (0 + 2) / 2 = 1, not 0.
    hx::ScaleBitBlt(src, d, Rect { 0, 0, 4, 4 }, Rect { -2, -2, 6, 6 });
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            ASSERT_EQ(d.getPixel(x, y), patternAt((x + 2) / 2, (y + 2) / 2) & 0xFFFFFF);

    // A source rectangle reaching beyond the source reads nothing there.
    Bitmap e(4, 1, false, 0x00010101u);
    // Destination x reads source column 2 + x: x = 1 gets the last column, 3, while x = 2 would
    // need column 4 and keeps its old pixel.
    hx::ScaleBitBlt(src, e, Rect { 2, 0, 6, 1 }, Rect { 0, 0, 4, 1 });
    EXPECT_EQ(e.getPixel(1, 0), patternAt(3, 0) & 0xFFFFFF);
    EXPECT_EQ(e.getPixel(2, 0), 0x00010101u);

    // An empty source rectangle repeats its corner pixel; an empty destination changes nothing.
    Bitmap f(2, 2, false, 0u);
    hx::ScaleBitBlt(src, f, Rect { 1, 1, 1, 1 }, Rect { 0, 0, 2, 2 });
    EXPECT_EQ(snapshot(f), std::vector<uint32_t>(4, patternAt(1, 1) & 0xFFFFFF));
    hx::ScaleBitBlt(src, f, Rect { 0, 0, 4, 4 }, Rect { 1, 1, 1, 5 });
    EXPECT_EQ(snapshot(f), std::vector<uint32_t>(4, patternAt(1, 1) & 0xFFFFFF));
}

} // namespace
