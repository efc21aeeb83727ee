// The layered tile bitmap: growth and shrinking of the grid and its cap, moving tiles between
// bitmaps, comparing, palette changes reaching the tiles, painting under a clip, and transcoding
// between the true-colour and DCT layers through the shared coder.
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "mem/StatBitArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace {

using namespace service::bmp_processing;
using hx::Point;
using hx::Rect;

// A flat tile shows its whole content in one pixel, so the tests can name a tile by its colour.
// The raw pointer goes straight into SetTile and no test here frees it. The cast holds only
// because the kind created is TRUE_COLOR.
TrueColorTile* trueColour(unsigned int colour)
{
    auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
    tile->mPixels.fill(colour);
    return tile;
}

// A reader-made palette tile whose pixels are the given global indices.
MicroTile* tileOfIndices(
    COLOR_GROUP kind, std::vector<uint8_t> const& indices, std::vector<unsigned int> const& palette)
{
    // The colours are looked up in the palette given here, at reading time: the tile keeps the
    // resolved colour beside the index. A later change to the palette therefore needs a step of
    // its own to reach the tile.
    auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(kind));
    hx::mem::MemoryAtomList payload(indices.data(), uint32_t(indices.size()));
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns a pointer.
    EXPECT_EQ(tile->deserialize(payload, palette), hx::NoError);
    return tile;
}

// A mask that lets every position of the grid through; right and bottom of the rectangle are
// exclusive, so the size itself serves as the far corner.
hx::BitArray allSet(Point size)
{
    hx::BitArray bits(size);
    bits.Set(Rect { 0, 0, size.x, size.y });
    return bits;
}

// Looks at pixel 0 only, which is enough for the flat tiles made by trueColour. An empty position
// gives 0xDEADBEEF, which no test colour equals because they all stay within 24 bits.
unsigned int colourAt(LayeredBitmapEx const& bitmap, Point pos)
{
    auto const* tile = static_cast<TrueColorTile const*>(bitmap.getTile(pos, TRUE_COLOR_LAYER));
    return tile != nullptr ? tile->mPixels[0] : 0xDEADBEEF;
}

TEST(LayeredBitmap, ResizeKeepsTheOverlapAndDropsTheRest)
{
    LayeredBitmapEx bitmap(Point { 3, 3 });
    // A layer gets its storage with the first tile set in it, not with the bitmap's size.
    EXPECT_FALSE(bitmap.isAllocated(TRUE_COLOR_LAYER));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            bitmap.SetTile({ x, y }, TRUE_COLOR_LAYER, trueColour(unsigned(10 * y + x)));
    // Shrinking and growing back to 3x3 makes the loss visible: a tile found in column 2 or row 2
    // afterwards would have survived the shrink. The colours 10 * y + x tell the survivors apart,
    // so (1, 1) must still read 11.
    ASSERT_TRUE(bitmap.Resize({ 2, 2 }));
    ASSERT_TRUE(bitmap.Resize({ 3, 3 }));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            bool const kept = x < 2 && y < 2;
            EXPECT_EQ(bitmap.getTile({ x, y }, TRUE_COLOR_LAYER) != nullptr, kept) << x << "," << y;
            if (kept) {
                EXPECT_EQ(colourAt(bitmap, { x, y }), unsigned(10 * y + x));
            }
        }
    // A grid with no columns holds no tiles, so the layer's storage goes too, and asking for a
    // position outside the grid gives null.
    ASSERT_TRUE(bitmap.Resize({ 0, 5 }));
    EXPECT_FALSE(bitmap.isAllocated(TRUE_COLOR_LAYER));
    EXPECT_EQ(bitmap.getTile({ 0, 0 }, TRUE_COLOR_LAYER), nullptr);
}

TEST(LayeredBitmap, GrowthIsCappedAndNeverShrinks)
{
    struct Case {
        Rect rect;
        Point expected;
        bool accepted;
    };
    // The grid starts at 4x4 and grows to the rectangle's right and bottom: { 2, 3, 5, 9 } needs
    // 5x9. A rectangle already inside changes nothing, even with a negative left. An empty one is
    // accepted without growth although its bottom, 9, lies past the grid. The last two are
    // refused; 65536 * 65536 is 2^32, which a 32-bit product would turn into 0.
    Case const cases[] = {
        { { 2, 3, 5, 9 }, { 5, 9 }, true },
        { { -1, 0, 2, 2 }, { 4, 4 }, true },
        { { 0, 0, 0, 9 }, { 4, 4 }, true },
        { { 0, 0, 1 << 16, 1 << 16 }, { 4, 4 }, false },
        { { 0, 0, 4, INT32_MAX }, { 4, 4 }, false },
    };
    for (Case const& c : cases) {
        LayeredBitmapEx bitmap(Point { 4, 4 });
        EXPECT_EQ(bitmap.PreserveWorkSize(c.rect, DCT_LAYER), c.accepted) << c.rect;
        EXPECT_EQ(bitmap.size(), c.expected) << c.rect;
        // Acceptance allocates the layer even where the size stays 4x4; a refusal leaves both the
        // size and the layer as they were.
        EXPECT_EQ(bitmap.isAllocated(DCT_LAYER), c.accepted) << c.rect;
    }
    LayeredBitmapEx bitmap(Point {});
    EXPECT_FALSE(bitmap.Resize({ -1, 3 }));
    // 4096 * 1025 is 4198400 tiles, one row above the 4096 * 1024 = 4194304 that the next line
    // expects to be accepted, so the pair pins the cap on the number of tiles from both sides.
    EXPECT_FALSE(bitmap.Resize({ 1 << 12, (1 << 10) + 1 }));
    EXPECT_TRUE(bitmap.Resize({ 1 << 12, 1 << 10 }));
}

TEST(LayeredBitmap, UpdateMovesOnlyTheLayersAskedFor)
{
    LayeredBitmapEx source(Point { 2, 1 });
    LayeredBitmapEx target(Point { 1, 1 });
    source.SetTile({ 0, 0 }, TRUE_COLOR_LAYER, trueColour(0x112233));
    source.SetTile({ 1, 0 }, TRUE_COLOR_LAYER, trueColour(0x445566));
    source.SetTile({ 1, 0 }, DCT_LAYER, MicroTile::Create(DCT));
    target.SetTile({ 0, 0 }, PALETTE_LAYER, MicroTile::Create(SINGLE_COLOR));

    // The end of the layer range is exclusive: palette and true colour take part, DCT does not.
    // The rectangle's 2x1 tiles land at (1, 2) and (2, 2), so the 1x1 target has to grow to 3x3.
    target.Update({ 1, 2 }, source, Rect { 0, 0, 2, 1 }, PALETTE_LAYER, DCT_LAYER, allSet({ 2, 1 }));
    EXPECT_EQ(target.size(), (Point { 3, 3 }));
    EXPECT_EQ(colourAt(target, { 1, 2 }), 0x112233u);
    EXPECT_EQ(colourAt(target, { 2, 2 }), 0x445566u);
    // Tiles are moved, not copied: the position in the source is empty afterwards.
    EXPECT_EQ(source.getTile({ 0, 0 }, TRUE_COLOR_LAYER), nullptr);
    EXPECT_NE(source.getTile({ 1, 0 }, DCT_LAYER), nullptr) << "outside the layer range";
    EXPECT_FALSE(target.isAllocated(DCT_LAYER));
    // The source has no palette layer, so the destination's palette tile there goes.
    target.SetTile({ 1, 2 }, PALETTE_LAYER, MicroTile::Create(SINGLE_COLOR));
    // The range now ends before true colour and covers the palette layer alone. One tile is asked
    // for, so only (1, 2) in the target is replaced by nothing; the palette tile at (0, 0) lies
    // outside the destination and stays.
    target.Update({ 1, 2 }, source, Rect { 0, 0, 1, 1 }, PALETTE_LAYER, TRUE_COLOR_LAYER, allSet({ 2, 1 }));
    EXPECT_EQ(target.getTile({ 1, 2 }, PALETTE_LAYER), nullptr);
    EXPECT_NE(target.getTile({ 0, 0 }, PALETTE_LAYER), nullptr);

    // A clear mask bit leaves both sides alone.
    hx::BitArray none(Point { 2, 1 });
    // This range does include the DCT layer, so it is the mask alone that keeps the source's tile
    // at (1, 0) in place.
    target.Update({ 0, 0 }, source, Rect { 0, 0, 2, 1 }, DCT_LAYER, REFERENCE_LAYER, none);
    EXPECT_NE(source.getTile({ 1, 0 }, DCT_LAYER), nullptr);
}

TEST(LayeredBitmap, EqualsComparesTheLayerRangeOnly)
{
    LayeredBitmapEx a(Point { 2, 2 });
    LayeredBitmapEx b(Point { 2, 2 });
    a.SetTile({ 1, 1 }, TRUE_COLOR_LAYER, trueColour(7));
    b.SetTile({ 1, 1 }, TRUE_COLOR_LAYER, trueColour(7));
    // Only one side has this tile. The first comparison stops before the DCT layer and misses it;
    // the second runs up to the reference layer and must see it.
    a.SetTile({ 0, 1 }, DCT_LAYER, MicroTile::Create(DCT));
    EXPECT_TRUE(a.equals(b, PALETTE_LAYER, DCT_LAYER));
    EXPECT_FALSE(a.equals(b, PALETTE_LAYER, REFERENCE_LAYER));
    b.SetTile({ 1, 1 }, TRUE_COLOR_LAYER, trueColour(8));
    EXPECT_FALSE(a.equals(b, PALETTE_LAYER, DCT_LAYER));
    // Neither bitmap holds a position, 1x0 against 0x1, so there are no tiles to differ: the sizes
    // themselves must be compared.
    EXPECT_FALSE(LayeredBitmapEx(Point { 1, 0 }).equals(LayeredBitmapEx(Point { 0, 1 }), PALETTE_LAYER, NO_LAYER));
    EXPECT_TRUE(LayeredBitmapEx(Point {}).equals(LayeredBitmapEx(Point {}), PALETTE_LAYER, NO_LAYER));
}

TEST(LayeredBitmap, PaletteMovesReachTheTilesAndSingleEntriesDoNot)
{
    LayeredBitmapEx bitmap(Point { 1, 1 });
    PaletteUpdate colours;
    colours.mSingleEntries = { { 5, 0x050505 }, { 7, 0x070707 } };
    bitmap.UpdatePalette(colours);
    bitmap.SetTile(
        { 0, 0 }, PALETTE_LAYER, tileOfIndices(PALETTE_1BIT, std::vector<uint8_t>(256, 5), bitmap.palette()));
    // The pointer is kept across the palette updates below, which change the tile in place; it
    // would dangle if an update replaced the tile.
    auto const* tile = static_cast<PaletteTile<PALETTE_1BIT> const*>(bitmap.getTile({ 0, 0 }, PALETTE_LAYER));

    PaletteUpdate single;
    single.mSingleEntries = { { 5, 0xABCDEF } };
    bitmap.UpdatePalette(single);
    EXPECT_EQ(bitmap.palette()[5], 0xABCDEFu);
    EXPECT_EQ(tile->mColors[0], 0x050505u) << "single entries leave the tiles alone";

    PaletteUpdate moves;
    // Entry 5 holds 0xABCDEF and entry 7 holds 0x070707 at this point. A swap would leave 0xABCDEF
    // at 7, but both entries are expected to read 0x070707, as when 5 takes the colour of 7 first
    // and 7 then reads the new 5. The tile's index goes from 5 to 7 once and is not carried back
    // by the second move.
    moves.mIndexMoves = { { 5, 7 }, { 7, 5 } };
    bitmap.UpdatePalette(moves);
    EXPECT_EQ(bitmap.palette()[5], 0x070707u);
    EXPECT_EQ(bitmap.palette()[7], 0x070707u);
    EXPECT_EQ(tile->paletteIndexAt(0), 7);
    EXPECT_EQ(tile->mColors[0], 0x070707u);

    PaletteUpdate current;
    // A bitmap that was given no colours adds nothing, so the same object can be filled from the
    // other bitmap next. There only the two indices set above come out, with the colours they have
    // after the moves.
    LayeredBitmapEx(Point {}).GetCurrentPalette(current);
    EXPECT_TRUE(current.empty());
    bitmap.GetCurrentPalette(current);
    EXPECT_EQ(current.mRunEntries, (std::map<uint32_t, uint32_t> { { 5, 0x070707 }, { 7, 0x070707 } }));
}

TEST(LayeredBitmap, CountsAndRowsWithTiles)
{
    LayeredBitmapEx bitmap(Point { 3, 3 });
    bitmap.SetTile({ 1, 0 }, TRUE_COLOR_LAYER, trueColour(1));
    bitmap.SetTile({ 2, 2 }, TRUE_COLOR_LAYER, trueColour(1));
    bitmap.SetTile({ 0, 2 }, PALETTE_LAYER, MicroTile::Create(SINGLE_COLOR));
    EXPECT_EQ(bitmap.GetNumberTiles(Rect { 0, 0, 3, 3 }, PALETTE_LAYER, DCT_LAYER, nullptr, nullptr), 3u);
    // This overload takes kinds of tile and not layers, again with an exclusive end: the two
    // true-colour tiles count, the single-colour one does not.
    EXPECT_EQ(bitmap.GetNumberTiles(Rect { 0, 0, 3, 3 }, TRUE_COLOR, DCT), 2u);
    // One coarse bit stands for more than one tile here; being clear, it hides the whole 3x3
    // rectangle from the count.
    hx::StatBitArray coarse(Point { 1, 1 });
    EXPECT_EQ(bitmap.GetNumberTiles(Rect { 0, 0, 3, 3 }, PALETTE_LAYER, NO_LAYER, nullptr, &coarse), 0u);

    // The rows hold 1, 0 and 2 tiles. The limit of 1 is met in row 0; the bottom that comes back
    // is that row's index, 0, while the count includes its tile.
    auto const [first, n1] = bitmap.GetRectWithNumberTiles(Rect { 0, 0, 3, 3 }, PALETTE_LAYER, NO_LAYER, 1);
    EXPECT_EQ(first, (Rect { 0, 0, 3, 0 }));
    EXPECT_EQ(n1, 1u);
    // A limit of 9 is never reached by three tiles, so the rectangle comes back whole with the
    // real count.
    auto const [all, n3] = bitmap.GetRectWithNumberTiles(Rect { 0, 0, 3, 3 }, PALETTE_LAYER, NO_LAYER, 9);
    EXPECT_EQ(all, (Rect { 0, 0, 3, 3 }));
    EXPECT_EQ(n3, 3u);

    // A marked position needs a tile in some layer: (1, 0) has true colour, (0, 2) has palette.
    // Tiles the mask does not mention, such as (2, 2), do no harm, while (1, 1) is empty in every
    // layer and fails it.
    hx::BitArray mask(Point { 3, 3 });
    mask.Set(1, 0);
    mask.Set(0, 2);
    EXPECT_TRUE(bitmap.Contains(mask));
    mask.Set(1, 1);
    EXPECT_FALSE(bitmap.Contains(mask));

    uint16_t const before = bitmap.GetHash(TRUE_COLOR_LAYER, hx::Region(Rect { 0, 0, 3, 3 }));
    // One pixel is written behind the bitmap's back, so the hash must come from the tile's present
    // content and not from a value stored when the tile was set.
    static_cast<TrueColorTile*>(bitmap.getTile({ 2, 2 }, TRUE_COLOR_LAYER))->mPixels[9] = 2;
    EXPECT_NE(bitmap.GetHash(TRUE_COLOR_LAYER, hx::Region(Rect { 0, 0, 3, 3 })), before);
}

TEST(LayeredBitmap, PaintShowsPaletteOverBackgroundInsideTheClipOnly)
{
    LayeredBitmapEx bitmap(Point { 3, 1 });
    PaletteUpdate colours;
    colours.mSingleEntries = { { 9, 0x00FF00 } };
    bitmap.UpdatePalette(colours);
    // Left half of each row opaque palette colour 9, right half transparent.
    std::vector<uint8_t> indices(256);
    for (int p = 0; p < 256; ++p)
        indices[size_t(p)] = (p % 16) < 8 ? 9 : uint8_t(cTransparentIndex);
    bitmap.SetTile({ 0, 0 }, PALETTE_LAYER, tileOfIndices(PALETTE_1BIT, indices, bitmap.palette()));
    // Position (1, 0) gets no tile. It is also the gap between the two clip rectangles, x from 16
    // to 31, where the target's initial 0x777777 has to survive.
    bitmap.SetTile({ 2, 0 }, TRUE_COLOR_LAYER, trueColour(0x123456));

    hx::Bitmap target(48, 16, false, 0x777777u);
    hx::Region clip(Rect { 0, 0, 16, 16 });
    clip.AddRect(Rect { 32, 0, 48, 16 });
    target.SetClipping(clip);
    hx::ColorFilter const identity(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    // The second background shows that a transparent pixel is painted afresh: left alone, it would
    // still have the white of the first pass.
    for (unsigned int background : { 0xFFFFFFu, 0x0000FFu }) {
        bitmap.Paint(target, { 0, 0 }, identity, background);
        EXPECT_EQ(target.getPixel(3, 5) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(target.getPixel(12, 5) & 0xFFFFFF, background) << "transparent pixels show the background";
        EXPECT_EQ(target.getPixel(20, 5) & 0xFFFFFF, 0x777777u) << "outside the clip";
        EXPECT_EQ(target.getPixel(40, 5) & 0xFFFFFF, 0x123456u);
    }
    // Seen from one tile further right, the true-colour tile lands at the target's middle tile.
    target.SetClipping(hx::Region(Rect { 0, 0, 48, 16 }));
    // With the view moved by 16 pixels, target x = 20 shows bitmap x = 36, inside tile 2. Target x
    // = 40 shows 56, past the 48 pixels of the bitmap, and gets the background.
    bitmap.Paint(target, { 16, 0 }, identity, 0xFFFFFF);
    EXPECT_EQ(target.getPixel(20, 5) & 0xFFFFFF, 0x123456u);
    EXPECT_EQ(target.getPixel(40, 5) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(LayeredBitmap, TranscodesBetweenTrueColourAndDct)
{
    LayeredBitmapEx bitmap(Point { 3, 2 });
    EXPECT_EQ(bitmap.TranscodeTrueColor2Jpeg(Rect { 0, 0, 3, 2 }), hx::NoError);
    EXPECT_FALSE(bitmap.isAllocated(DCT_LAYER)) << "no source layer, nothing made";
    // Flat greys carry no chroma, so quality 40 keeps them within a step; distinct greys show a
    // tile landing in the wrong place.
    std::vector<Point> const placed { { 0, 0 }, { 2, 0 }, { 1, 1 } };
    // Adding 0x60 to each channel gives 0x20, 0x80 and 0xE0 without a carry between channels. The
    // greys lie 96 apart, far beyond the tolerance of 4 below, so two exchanged tiles cannot pass.
    unsigned int grey = 0x202020;
    for (Point p : placed) {
        bitmap.SetTile(p, TRUE_COLOR_LAYER, trueColour(grey));
        grey += 0x606060;
    }
    ASSERT_EQ(bitmap.TranscodeTrueColor2Jpeg(Rect { 0, 0, 3, 2 }), hx::NoError);
    EXPECT_EQ(bitmap.GetNumberTiles(Rect { 0, 0, 3, 2 }, DCT_LAYER, REFERENCE_LAYER, nullptr, nullptr), 3u);

    LayeredBitmapEx back(Point { 3, 2 });
    back.Clone(bitmap, Rect { 0, 0, 3, 2 });
    // The clone brought the original pixels along. Without them, whatever true colour is found
    // after the next step must have been decoded from the coefficients.
    back.Delete(TRUE_COLOR_LAYER);
    ASSERT_EQ(back.TranscodeJpeg2TrueColor(Rect { 0, 0, 3, 2 }), hx::NoError);
    for (Point p : placed) {
        // The wanted colour still comes from the first bitmap: cloning, unlike Update, leaves the
        // source its tiles.
        unsigned int const want = colourAt(bitmap, p);
        auto const* got = static_cast<TrueColorTile const*>(back.getTile(p, TRUE_COLOR_LAYER));
        ASSERT_NE(got, nullptr);
        for (unsigned int pixel : got->mPixels)
            for (int shift : { 0, 8, 16 })
                EXPECT_LE(std::abs(int((pixel >> shift) & 0xFF) - int((want >> shift) & 0xFF)), 4);
    }
    // A position without a DCT tile gets no true-colour tile either.
    EXPECT_EQ(back.getTile({ 1, 0 }, TRUE_COLOR_LAYER), nullptr);
}

} // namespace
