/*
 * Checks the bitmap copying, blending, clipping and resizing routines by comparing their results
 * with pixels worked out one at a time. The larger copy tests paint source and destination with
 * different patterns, run the operation, and build the expected image from the destination
 * pattern, replacing the pixels a simple coordinate model says are reached. One table of
 * placements feeds both the plain or blended copy and the single-byte copy, which differ in where
 * the clip applies. The remaining tests use small hand-computed cases for rounding, refused input
 * and empty or missing bitmaps.
 */
#include "graphic/Bitmap.h"
#include "graphic/BitmapResize.h"
#include "mem/MemoryAtomList.h"

#include "BitmapTestSupport.h"
#include "RegionModel.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::Rect;
using hx::Rectlist;
using hx::Region;
using namespace bitmaptest;
using regiontest::regionOf;

// Rectangles are half-open: { 0, 0, 6, 6 } holds x = 5 but not x = 6, and an empty rectangle holds
// nothing. The 64-bit coordinates let callers pass differences that do not fit an int.
bool inList(Rectlist const& rects, int64_t x, int64_t y)
{
    for (Rect const& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    return false;
}

// One placement: sizes, destination origin and clip (pixel coordinates as the copy reads them;
// none leaves the clip Init set), point, region.
struct Placement {
    char const* name;
    Point srcSize;
    Point dstSize;
    // Added to p when the target position is computed, so { 3, 2 } with p { 1, 1 } puts the
    // region's box corner at pixel (4, 3).
    Point origin;
    // The one placement that sets a clip has a zero origin, so pixel coordinates and coordinates
    // relative to the origin are the same there.
    std::optional<Rectlist> clip;
    // Where the top left corner of the region's bounding box lands, before the origin is added.
    Point p;
    // In source pixel coordinates; it may reach outside the source, and the model drops that part.
    Rectlist region;
};

std::vector<Placement> placements()
{
    // The last row puts p next to the limits of int, so nothing is reached and the destination
    // must stay as painted. Its origin and box corner are zero, which keeps the sum in offsetOf
    // within int.
    return {
        { "inside", { 6, 5 }, { 10, 8 }, {}, std::nullopt, { 2, 1 }, { { 1, 1, 4, 3 } } },
        { "box corner lands at p", { 10, 10 }, { 10, 10 }, {}, std::nullopt, { 0, 0 }, { { 5, 5, 8, 9 } } },
        { "two boxes", { 8, 8 }, { 8, 8 }, {}, std::nullopt, { 1, 2 }, { { 0, 0, 3, 3 }, { 4, 2, 8, 6 } } },
        { "beyond the destination", { 8, 8 }, { 5, 5 }, {}, std::nullopt, { 3, 3 }, { { 0, 0, 8, 8 } } },
        { "negative point", { 8, 8 }, { 6, 6 }, {}, std::nullopt, { -3, -2 }, { { 0, 0, 8, 8 } } },
        { "region beyond the source", { 4, 4 }, { 10, 10 }, {}, std::nullopt, { 0, 0 }, { { -2, -2, 7, 7 } } },
        { "origin", { 6, 6 }, { 10, 10 }, { 3, 2 }, std::nullopt, { 1, 1 }, { { 0, 0, 6, 6 } } },
        { "clip", { 6, 6 }, { 10, 10 }, {}, Rectlist { { 2, 2, 5, 9 }, { 7, 0, 9, 3 } }, { 1, 0 }, { { 0, 0, 6, 6 } } },
        { "far away", { 6, 6 }, { 10, 10 }, {}, std::nullopt, { INT_MAX - 2, INT_MIN + 1 }, { { 0, 0, 6, 6 } } },
    };
}

void prepare(Bitmap& src, Bitmap& dst, Placement const& c)
{
    // The two seeds differ so that copied pixels can be told from untouched ones; the tests
    // rebuild the same patterns with patternAt using seeds 1 and 2.
    paint(src, 1);
    paint(dst, 2);
    dst.SetOrigin(c.origin);
    if (c.clip) {
        // The copy tests pixel positions against the clip; stored relative to the origin.
        Region clip = regionOf(*c.clip);
        dst.SetClipping(clip);
    }
}

// Source pixel plus this offset gives the destination pixel. The corner of the whole region's box
// counts, not that of its first rectangle. With "region beyond the source" the corner is (-2, -2)
// and p is (0, 0), so the offset is (2, 2) and source pixel (0, 0) lands at (2, 2).
Point offsetOf(Placement const& c)
{
    Rect const box = regionOf(c.region).GetRgnBox();
    return c.origin + c.p - Point { box.left, box.top };
}

// The destination pixels a placement reaches, each with its source pixel; clipOn says whether the
// clip is tested in destination coordinates (true) or in source coordinates (false).
void forEachModelPixel(Placement const& c, bool clipInDestination, std::function<void(int, int, int, int)> fn)
{
    Point const offset = offsetOf(c);
    // Without a clip the destination's own size stands in, also when the test is made in source
    // coordinates. That matters when the source is larger than the destination.
    Rectlist const clip = c.clip.value_or(Rectlist { { 0, 0, c.dstSize.x, c.dstSize.y } });
    for (int y = 0; y < c.dstSize.y; ++y) {
        for (int x = 0; x < c.dstSize.x; ++x) {
            // Subtract in 64 bits: in "far away" offset.y is INT_MIN + 1, and 9 minus that would
            // overflow an int.
            int64_t const sx = int64_t(x) - offset.x;
            int64_t const sy = int64_t(y) - offset.y;
            if (sx < 0 || sy < 0 || sx >= c.srcSize.x || sy >= c.srcSize.y || !inList(c.region, sx, sy))
                continue;
            // The choice changes the result for "negative point", whose offset is (-3, -2) and
            // whose clip is 6 x 6. Destination x = 3 reads source x = 6: tested as 3 it is inside
            // the clip, tested as 6 it is outside and skipped.
            if (clipInDestination ? !inList(clip, x, y) : !inList(clip, sx, sy))
                continue;
            fn(x, y, int(sx), int(sy));
        }
    }
}

// Mixes the three low bytes and leaves the top byte of the result zero. The source's top byte is
// the destination's weight, or with opacity set, the source's own weight.
uint32_t blendModel(uint32_t d, uint32_t s, bool opacity)
{
    uint32_t const top = s >> 24;
    // The two weights add up to 255 but the sum is shifted by 8, that is divided by 256, so even a
    // full weight loses a little: 255 x 255 = 65025, and 65025 >> 8 = 254.
    uint32_t const dw = opacity ? 255 - top : top;
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8)
        out |= ((((d >> sh) & 0xFF) * dw + ((s >> sh) & 0xFF) * (255 - dw)) >> 8) << sh;
    return out;
}

TEST(BitmapCopy, BitBltCopiesOrBlendsThePlacedRegion)
{
    for (Placement const& c : placements()) {
        for (int mode = 0; mode < 3; ++mode) { // copy, blend by transparency, blend by opacity
            // The third argument sets the alpha flag of the source. Mode 0 leaves it off, which
            // selects the plain copy; with it on, the last argument of BitBlt chooses how the top
            // byte is read.
            Bitmap src(c.srcSize.x, c.srcSize.y, mode != 0, false);
            Bitmap dst(c.dstSize.x, c.dstSize.y, false, false);
            prepare(src, dst, c);
            dst.BitBlt(c.p, src, regionOf(c.region), mode == 2);

            std::vector<uint32_t> expected;
            for (int y = 0; y < c.dstSize.y; ++y)
                for (int x = 0; x < c.dstSize.x; ++x)
                    expected.push_back(patternAt(x, y, 2));
            int reached = 0;
            forEachModelPixel(c, true, [&](int x, int y, int sx, int sy) {
                uint32_t& e = expected[size_t(y * c.dstSize.x + x)];
                e = mode == 0 ? patternAt(sx, sy, 1) : blendModel(e, patternAt(sx, sy, 1), mode == 2);
                ++reached;
            });
            EXPECT_EQ(snapshot(dst), expected) << c.name << " mode " << mode;
            // A placement that reaches no pixel would pass without testing the copy, so only the
            // one meant to miss may do so.
            if (std::string(c.name) != "far away") {
                EXPECT_GT(reached, 0) << c.name;
            }
        }
    }
}

TEST(BitmapCopy, BlendEndPoints)
{
    // White as the destination makes its share visible in all three channels. With opacity set, a
    // zero top byte means the source adds nothing, so 0x00FF0000 leaves white scaled to 0xFE.
    struct Case {
        uint32_t src;
        bool opacity;
        uint32_t result;
    };
    // Destination 0x00FFFFFF (white).
    Case const cases[] = {
        { 0x00FF0000u, false, 0x00FE0000u }, // opaque source: its channels x 255 >> 8
        { 0xFF00FF00u, false, 0x00FEFEFEu }, // transparent source: the destination's
        { 0x00FF0000u, true, 0x00FEFEFEu },
        { 0xFF00FF00u, true, 0x0000FE00u },
    };
    for (Case const& c : cases) {
        Bitmap src(1, 1, true, c.src);
        Bitmap dst(1, 1, false, 0x00FFFFFFu);
        dst.BitBlt(Point {}, src, Region(Rect { 0, 0, 1, 1 }), c.opacity);
        EXPECT_EQ(dst.getPixel(0, 0), c.result) << std::hex << c.src << " " << c.opacity;
    }
    // Without transparency in the source even the top byte is copied.
    Bitmap src(1, 1, true, 0xAB123456u);
    // The flag, not the pixel value, decides between blending and copying, so clearing it after
    // construction is enough.
    src.m_hasAlpha = false;
    Bitmap dst(1, 1, false, 0u);
    dst.BitBlt(Point {}, src, Region(Rect { 0, 0, 1, 1 }), false);
    EXPECT_EQ(dst.getPixel(0, 0), 0xAB123456u);
}

TEST(BitmapCopy, ChannelTransferMovesOneByte)
{
    for (Placement const& c : placements()) {
        Bitmap src(c.srcSize.x, c.srcSize.y, false, false);
        Bitmap dst(c.dstSize.x, c.dstSize.y, true, false);
        prepare(src, dst, c);
        // The last two arguments are bit positions, destination first: the source byte at bit 16
        // goes to bit 24 of the destination.
        dst.BitBlt(c.p, src, regionOf(c.region), 24, 16);

        std::vector<uint32_t> expected;
        for (int y = 0; y < c.dstSize.y; ++y)
            for (int x = 0; x < c.dstSize.x; ++x)
                expected.push_back(patternAt(x, y, 2));
        // Unlike the plain copy, this one is modelled with the clip tested at the source position,
        // hence false.
        forEachModelPixel(c, false, [&](int x, int y, int sx, int sy) {
            uint32_t& e = expected[size_t(y * c.dstSize.x + x)];
            e = (e & 0x00FFFFFFu) | ((patternAt(sx, sy, 1) & 0x00FF0000u) << 8);
        });
        EXPECT_EQ(snapshot(dst), expected) << c.name;
    }

    Bitmap mask(1, 1, false, 0x00801234u);
    Bitmap picture(1, 1, true, 0x11ABCDEFu);
    // Moves the byte at bit 0 of the mask, 0x34, to bit 8 of the picture, replacing 0xCD and
    // leaving the other three bytes alone.
    picture.BitBlt(Point {}, mask, Region(Rect { 0, 0, 1, 1 }), 8, 0);
    EXPECT_EQ(picture.getPixel(0, 0), 0x11AB34EFu);
    // Had this call run, the mask's 0x80 would have replaced 0x34 and given 0x11AB80EF; the
    // unchanged pixel below shows that it did nothing.
    picture.BitBlt(Point {}, mask, Region(Rect { 0, 0, 1, 1 }), 8, 16); // refused
    picture.BitBlt(Point {}, mask, Region(Rect { 0, 0, 1, 1 }), 32, 0); // refused
    EXPECT_EQ(picture.getPixel(0, 0), 0x11AB34EFu);
}

// Copies from a rectangle to a point: model of "source pixel in rc and in the source, target in
// the destination", for BitBltAlpha (no origin), BitBltCopy (origin added) and BitBltCopyRegionEx.
TEST(BitmapCopy, RectangleCopiesClipToBothBitmaps)
{
    struct Case {
        Point srcSize, dstSize, origin, p;
        Rect rc;
    };
    // The third row separates the operations. BitBltCopy shifts by 20 + 5 - 2 = 23, so source (2,
    // 2) lands at (25, 25), while the other two shift by p alone and put it at (22, 22). The last
    // row keeps origin and rectangle corner at zero so that the shift stays within int.
    Case const cases[] = {
        { { 32, 32 }, { 100, 100 }, {}, { -10, -4 }, { 0, 0, 32, 32 } },
        { { 20, 20 }, { 100, 100 }, {}, { 90, 0 }, { 0, 0, 20, 20 } },
        { { 20, 20 }, { 30, 30 }, { 5, 5 }, { 20, 20 }, { 2, 2, 18, 18 } },
        { { 10, 10 }, { 10, 10 }, {}, { 0, 0 }, { -5, -5, 50, 50 } },
        { { 10, 10 }, { 10, 10 }, {}, { 200, 0 }, { 0, 0, 10, 10 } },
        { { 10, 10 }, { 10, 10 }, {}, { INT_MIN, INT_MAX }, { 0, 0, 10, 10 } },
    };
    enum { Alpha, Copy, RegionEx };
    for (Case const& c : cases) {
        for (int op : { Alpha, Copy, RegionEx }) {
            Bitmap src(c.srcSize.x, c.srcSize.y, true, false);
            Bitmap dst(c.dstSize.x, c.dstSize.y, false, false);
            paint(src, 1);
            paint(dst, 2);
            dst.SetOrigin(c.origin);
            // For BitBltAlpha and BitBltCopyRegionEx, p is a plain offset from source to
            // destination pixel: neither the rectangle's corner nor the origin enters.
            Point shift = c.p;
            if (op == Alpha)
                dst.BitBltAlpha(c.p, src, c.rc);
            if (op == Copy) {
                dst.BitBltCopy(c.p, src, c.rc);
                shift = c.p + c.origin - Point { c.rc.left, c.rc.top };
            }
            if (op == RegionEx)
                dst.BitBltCopyRegionEx(c.p, src, Region(c.rc));

            std::vector<uint32_t> expected;
            for (int y = 0; y < c.dstSize.y; ++y) {
                for (int x = 0; x < c.dstSize.x; ++x) {
                    // p may be INT_MIN or INT_MAX here, so the difference needs 64 bits.
                    int64_t const sx = int64_t(x) - shift.x;
                    int64_t const sy = int64_t(y) - shift.y;
                    bool const reached = sx >= 0 && sy >= 0 && sx < c.srcSize.x && sy < c.srcSize.y && sx >= c.rc.left
                        && sx < c.rc.right && sy >= c.rc.top && sy < c.rc.bottom;
                    uint32_t const before = patternAt(x, y, 2);
                    // Look up the pattern only for reached pixels; elsewhere sx and sy may not fit
                    // an int.
                    uint32_t const s = reached ? patternAt(int(sx), int(sy), 1) : 0;
                    // The source has its alpha flag set, yet only BitBltAlpha blends; the other
                    // two take the whole pixel, top byte included.
                    expected.push_back(!reached ? before : op == Alpha ? blendModel(before, s, false) : s);
                }
            }
            EXPECT_EQ(snapshot(dst), expected) << "op " << op << " p " << c.p << " rc " << c.rc;
        }
    }
}

TEST(BitmapCopy, RawRectanglesThroughAByteBuffer)
{
    Bitmap src(5, 6, true, false);
    paint(src);
    struct Case {
        Rect rc;
        uint32_t bytes;
    };
    // The byte count is width x height x 4, for example 3 x 2 x 4 = 24 for the first rectangle.
    // The last one has zero width and must give an empty buffer without an error.
    for (Case const& c : { Case { { 1, 2, 4, 4 }, 24 }, Case { { 3, 0, 5, 5 }, 40 }, Case { { 0, 0, 5, 6 }, 120 },
             Case { { 2, 2, 2, 6 }, 0 } }) {
        hx::mem::MemoryAtomList list;
        ASSERT_EQ(src.BitBlt(list, c.rc), hx::NoError);
        ASSERT_EQ(list.size(), c.bytes) << c.rc;
        // Row by row, each pixel's bytes as they lie in memory.
        std::vector<uint8_t> bytes(list.size());
        list.copy(bytes.data());
        // For the rectangle of zero width the loop never starts, which also avoids dividing by its
        // width. In the first case i = 12 is pixel 3 of rows 3 wide, so x = 1 + 0 and y = 2 + 1.
        for (uint32_t i = 0; i + 4 <= c.bytes; i += 4) {
            int const x = c.rc.left + int(i / 4) % c.rc.Width();
            int const y = c.rc.top + int(i / 4) / c.rc.Width();
            uint32_t const v = patternAt(x, y);
            // Lowest byte first, so this expects a little-endian machine. The last byte is widened
            // before the shift because a value of 0x80 or more would not fit a signed int.
            ASSERT_EQ(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24, v);
        }
        // Four extra bytes behind the pixels show whether reading back takes more or less than the
        // rectangle needs.
        list.push_back("tail", 4);

        Bitmap dst(5, 6, true, 0u);
        ASSERT_EQ(dst.BitBlt(c.rc, list), hx::NoError);
        EXPECT_EQ(list.size(), 4u); // exactly the rectangle was taken
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(dst.getPixel(x, y), contains(c.rc, x, y) ? patternAt(x, y) : 0u) << c.rc;
    }
}

TEST(BitmapCopy, RawRectanglesAreCheckedAgainstBitmapAndBuffer)
{
    Bitmap b(4, 4, false, 0x00123456u);
    hx::mem::MemoryAtomList list;
    EXPECT_EQ(b.BitBlt(list, Rect { 2, 2, 5, 4 }), hx::hx_WrongParameter);
    EXPECT_EQ(b.BitBlt(list, Rect { -1, 0, 1, 1 }), hx::hx_WrongParameter);
    EXPECT_EQ(list.size(), 0u);

    // The buffer still holds three full rows of 8 bytes, so a copy that checked the length row by
    // row would alter the bitmap before failing. The size check and the snapshot below require
    // that a refused call neither consumes bytes nor writes pixels.
    std::vector<uint8_t> bytes(31, 0xEE); // one byte short of 2 x 4 pixels
    list.push_back(bytes.data(), 31);
    EXPECT_EQ(b.BitBlt(Rect { 0, 0, 2, 4 }, list), hx::sl_DataContentError);
    EXPECT_EQ(list.size(), 31u);
    // This rectangle needs only 16 of the 31 bytes, so the error can only come from its position.
    EXPECT_EQ(b.BitBlt(Rect { 3, 3, 5, 5 }, list), hx::hx_WrongParameter);
    EXPECT_EQ(list.size(), 31u);
    EXPECT_EQ(snapshot(b), std::vector<uint32_t>(16, 0x00123456u));

    Bitmap empty(Point {}, false);
    EXPECT_EQ(empty.BitBlt(Rect { 0, 0, 1, 1 }, list), hx::hx_WrongParameter);
    // An empty rectangle is accepted even by a bitmap without pixels, and nothing has to be read
    // for it.
    EXPECT_EQ(empty.BitBlt(Rect {}, list), hx::NoError);
}

TEST(BitmapCopy, CopyRectUncheckedUsesEachPitch)
{
    uint32_t src[4 * 3];
    uint32_t dst[6 * 3] = {};
    for (uint32_t i = 0; i < 12; ++i)
        src[i] = i + 1;
    // The destination pitch comes before the source pitch, both in pixels. Source (1, 1) is
    // element 1 x 4 + 1 = 5 with value 6, and it lands in element 1 x 6 + 1 = 7.
    hx::CopyRectUnchecked(dst, src, 6, 4, Rect { 1, 1, 3, 3 });
    EXPECT_EQ(dst[6 + 1], 6u);
    EXPECT_EQ(dst[6 + 2], 7u);
    EXPECT_EQ(dst[12 + 1], 10u);
    EXPECT_EQ(dst[12 + 2], 11u);
    // The source values are at most 12, so the sum cannot wrap, and zero means that each of these
    // neighbours is still zero.
    EXPECT_EQ(dst[0] + dst[6] + dst[6 + 3] + dst[12 + 3], 0u);
}

TEST(BitmapCopy, SizingConstructorCopiesWithinTheSourceClip)
{
    Bitmap src(6, 4, false, false);
    paint(src);
    src.SetClipping(Region(Rect { 1, 1, 3, 3 }));
    // The new bitmap takes over the alpha flag and the clip of the source. Only pixels inside the
    // clip are checked; the test says nothing about the others.
    Bitmap copy(5, 5, src);
    EXPECT_FALSE(copy.m_hasAlpha);
    EXPECT_EQ(copy.GetClipping().GetRgnBox(), (Rect { 1, 1, 3, 3 }));
    for (int y = 1; y < 3; ++y)
        for (int x = 1; x < 3; ++x)
            EXPECT_EQ(copy.getPixel(x, y), patternAt(x, y));

    // A larger source without a clip region is cut to the new size.
    Bitmap big(8, 8, true, false);
    paint(big);
    big.m_hasAlpha = false;
    big.PopClipping();
    Bitmap small(3, 3, big);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(small.getPixel(x, y), patternAt(x, y));
}

TEST(BitmapCopy, ExtractAlphaFromWhiteAndBlackRenderings)
{
    struct Case {
        uint32_t onWhite, onBlack, result;
    };
    // C is the white rendering minus the black one and becomes the top byte, the transparency. The
    // colour is the black rendering x 255 / (255 - C), rounded down. C = 255 would divide by zero
    // and gives black instead. In the last row only green differs, and its difference alone sets
    // C.
    Case const cases[] = {
        { 0x00405060u, 0x00405060u, 0x00405060u }, // C = 0: the colour itself, opaque
        { 0x00FFFFFFu, 0x00000000u, 0xFF000000u }, // C = 255: fully transparent
        { 0x00C0C0C0u, 0x00404040u, 0x80808080u }, // C = 128: 64 x 255 / 127 = 128
        { 0x00008000u, 0x00000100u, 0x7F000100u }, // C = 0x7F: 1 x 255 / 128 = 1
    };
    for (Case const& c : cases) {
        Bitmap white(1, 1, false, c.onWhite);
        Bitmap black(1, 1, false, c.onBlack);
        white.ExtractAlpha(Point {}, black, Region(Rect { 0, 0, 1, 1 }));
        EXPECT_EQ(white.getPixel(0, 0), c.result) << std::hex << c.onWhite << " " << c.onBlack;
    }

    // Placement: the source region's pixels land at p + origin + (x, y) - box corner.
    Bitmap white(6, 6, false, 0x00FFFFFFu);
    Bitmap black(6, 6, false, 0u);
    // Source (1, 1) lands at (3, 3). The region runs past both bitmaps, and the 6 x 6 destination
    // leaves source pixels 1 to 3 in each direction, nine in all.
    white.ExtractAlpha(Point { 3, 3 }, black, Region(Rect { 1, 1, 8, 8 }));
    EXPECT_EQ(pixelsOfColor(white, 0xFF000000u), "(3,3) (4,3) (5,3) (3,4) (4,4) (5,4) (3,5) (4,5) (5,5) ");
}

TEST(BitmapCopy, AddAlphaChannelTurnsTheColourRangeIntoTransparentBlack)
{
    Bitmap b(4, 1, false, false);
    b.row(0)[0] = 0x00101010u;
    b.row(0)[1] = 0x00101011u; // k = 1
    b.row(0)[2] = 0x00202020u; // outside the range
    b.row(0)[3] = 0x00100F10u; // green below lo
    // A pixel changes only if each channel lies within the two limits, both included. It then
    // turns black with top byte 255 - k, where k adds up how far the channels lie above the lower
    // limit: 0x00101011 has k = 0 + 0 + 1 and gives 0xFE000000.
    b.AddAlphaChannel(Region(Rect { 0, 0, 4, 1 }), 0x00101010u, 0x001F1F1Fu);
    EXPECT_TRUE(b.m_hasAlpha);
    EXPECT_EQ(b.getPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(b.getPixel(1, 0), 0xFE000000u);
    EXPECT_EQ(b.getPixel(2, 0), 0x00202020u);
    EXPECT_EQ(b.getPixel(3, 0), 0x00100F10u);

    // The region's box corner is added to each position (k = 15 here); nothing lands outside.
    Bitmap c(6, 6, false, 0x00050505u);
    // Here k = 5 + 5 + 5 = 15, and 255 - 15 = 240 = 0xF0. The region's single pixel (1, 1) plus
    // its corner (1, 1) gives (2, 2).
    c.AddAlphaChannel(Region(Rect { 1, 1, 2, 2 }), 0u, 0x00FFFFFFu);
    EXPECT_EQ(pixelsOfColor(c, 0xF0000000u), "(2,2) ");
    Bitmap d(4, 4, false, 0x00050505u);
    // The first position would be (2, 2) + (2, 2) = (4, 4), already outside the 4 x 4 bitmap, so
    // no pixel may change.
    d.AddAlphaChannel(Region(Rect { 2, 2, 4, 4 }), 0u, 0x00FFFFFFu);
    EXPECT_EQ(snapshot(d), std::vector<uint32_t>(16, 0x00050505u));
}

TEST(GraphicClip, SourceAndDestinationPartsInsideBoth)
{
    struct Case {
        Point dstSize, dstPos, srcSize;
        Rect srcRect, src, dst;
    };
    // Cutting one side moves the other along: in the second row 10 columns and 5 rows fall off the
    // destination, so the source starts at (10, 5) and the destination at (0, 0). Each direction
    // is cut by itself: in the fourth row the width becomes zero while the height stays 50.
    Case const cases[] = {
        { { 100, 100 }, { 90, 90 }, { 50, 50 }, { 0, 0, 50, 50 }, { 0, 0, 10, 10 }, { 90, 90, 100, 100 } },
        { { 100, 100 }, { -10, -5 }, { 50, 50 }, { 0, 0, 50, 50 }, { 10, 5, 50, 50 }, { 0, 0, 40, 45 } },
        { { 100, 100 }, { 0, 0 }, { 50, 50 }, { 40, 40, 60, 60 }, { 40, 40, 50, 50 }, { 0, 0, 10, 10 } },
        { { 100, 100 }, { 200, 0 }, { 50, 50 }, { 0, 0, 50, 50 }, { 0, 0, 0, 50 }, { 200, 0, 200, 50 } },
        { { 10, 10 }, { 0, 0 }, { 50, 50 }, { -5, -5, 5, 5 }, { 0, 0, 5, 5 }, { 5, 5, 10, 10 } },
    };
    for (Case const& c : cases) {
        Rect src;
        Rect dst;
        hx::graphic::clip(dst, c.dstSize, c.dstPos, src, c.srcSize, c.srcRect);
        EXPECT_EQ(src, c.src) << c.dstPos << c.srcRect;
        EXPECT_EQ(dst, c.dst) << c.dstPos << c.srcRect;

        // The same with the source area and the destination area moved elsewhere.
        Rect const srcBounds { 1000, -300, 1000 + c.srcSize.x, -300 + c.srcSize.y };
        Rect const movedRect { c.srcRect.left + 1000, c.srcRect.top - 300, c.srcRect.right + 1000,
            c.srcRect.bottom - 300 };
        hx::graphic::clip(dst, c.dstSize, c.dstPos, src, srcBounds, movedRect);
        EXPECT_EQ(src, (Rect { c.src.left + 1000, c.src.top - 300, c.src.right + 1000, c.src.bottom - 300 }));
        EXPECT_EQ(dst, c.dst);
        // dstPos is relative to the corner of these bounds: it is passed unchanged, and the result
        // still moves by (-7, 20).
        Rect const dstBounds { -7, 20, -7 + c.dstSize.x, 20 + c.dstSize.y };
        hx::graphic::clip(dst, dstBounds, c.dstPos, src, srcBounds, movedRect);
        EXPECT_EQ(dst, (Rect { c.dst.left - 7, c.dst.top + 20, c.dst.right - 7, c.dst.bottom + 20 }));
    }
}

TEST(GraphicResize, LazyAndUnionRules)
{
    auto make = [](int w, int h) {
        SmartPtr<Bitmap> b(new Bitmap(w, h, false, false));
        paint(*b);
        return b;
    };
    struct Case {
        bool lazy;
        Point cur, request;
        Point result;
        bool same;
    };
    // With a margin of 16, union_resize grows to the larger of both sizes plus the margin:
    // max(100, 80) + 16 = 116 and max(50, 60) + 16 = 76. lazy_resize uses the request alone: 80 +
    // 16 = 96. When it shrinks, as from 100 to 50, it adds no margin.
    Case const cases[] = {
        { false, { 100, 50 }, { 80, 60 }, { 116, 76 }, false },
        { false, { 100, 50 }, { 80, 40 }, { 100, 50 }, true },
        { false, { 100, 50 }, { 100, 10 }, { 116, 66 }, false }, // equal in one direction grows
        { true, { 100, 50 }, { 80, 60 }, { 96, 76 }, false },
        { true, { 100, 100 }, { 50, 50 }, { 50, 50 }, false },
        { true, { 100, 100 }, { 90, 90 }, { 100, 100 }, true },
    };
    for (Case const& c : cases) {
        SmartPtr<Bitmap> const old = make(c.cur.x, c.cur.y);
        SmartPtr<Bitmap> const r
            = c.lazy ? hx::graphic::lazy_resize(old, c.request, 16) : hx::graphic::union_resize(old, c.request, 16);
        EXPECT_EQ((Point { r->m_width, r->m_height }), c.result) << c.cur << c.request;
        // A bitmap that is kept must be the same object, not an equal copy.
        EXPECT_EQ(r.get() == old.get(), c.same) << c.cur << c.request;
        // Contents survive only where old and new sizes overlap; a lazy resize from 100 x 50 to 96
        // x 76 keeps 96 x 50 pixels.
        int const w = std::min(c.cur.x, c.result.x);
        int const h = std::min(c.cur.y, c.result.y);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(r->getPixel(x, y), patternAt(x, y)) << c.cur << c.request;
    }

    SmartPtr<Bitmap> const none;
    SmartPtr<Bitmap> const lazy = hx::graphic::lazy_resize(none, Point { 10, 20 }, 4);
    // With no old bitmap a negative request counts as zero, so the width is 0 + 4 = 4. Bitmaps
    // created from nothing have the alpha flag set.
    SmartPtr<Bitmap> const grown = hx::graphic::union_resize(none, Point { -5, 20 }, 4);
    EXPECT_EQ((Point { lazy->m_width, lazy->m_height }), (Point { 14, 24 }));
    EXPECT_TRUE(lazy->m_hasAlpha);
    EXPECT_EQ((Point { grown->m_width, grown->m_height }), (Point { 4, 24 }));
    EXPECT_TRUE(grown->m_hasAlpha);
}

} // namespace
