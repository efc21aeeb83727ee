// The tile kinds outside the palette layer: creation by kind, the pixel masks' whole-tile and
// partial paths, the true-colour payload and row forms, the colour filter step, the reference
// signature, and DCT coefficients carried through real libjpeg coefficient arrays and back.
#include "TileTestClasses.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/ColorFilter.h"
#include "graphic/Region.h"
#include "hx_test/AtomBytes.h"
#include "mem/Crc.h"
#include "mem/MemoryAtomList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
// clang-format off: jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
// clang-format on

namespace {

using namespace service::bmp_processing;
using namespace tile_test;
using hx::mem::MemoryAtomList;
using Pixels = std::array<unsigned int, cTilePixels>;

// The cast is unchecked, so the caller must know which kind the tile was created as. The result is
// a mutable reference into the tile, even through a const TilePtr, and it is valid only while that
// TilePtr holds the tile.
template <class T> T& as(TilePtr<> const& tile)
{
    return *static_cast<T*>(tile.get());
}

// The same seed gives the same pixels on each run, so a failing case can be repeated. topMask is
// ANDed onto each value: 0x00FFFFFF leaves the top byte, the transparency, at zero for tests whose
// path does not carry it.
Pixels randomPixels(unsigned seed, unsigned topMask = 0xFFFFFFFF)
{
    std::mt19937 random(seed);
    Pixels pixels;
    for (unsigned int& p : pixels)
        p = random() & topMask;
    return pixels;
}

// Indices count row by row, y * 16 + x, so pixel (9, 5) is 89. An empty list gives a mask with no
// bit set.
TileMask maskOf(std::vector<int> const& pixels)
{
    TileMask mask;
    for (int p : pixels)
        mask.set(p);
    return mask;
}

TileMask allButOne(int missing)
{
    TileMask mask;
    mask.setAll();
    // Pixel p is bit p % 64 of word p / 64. For 200 that is bit 8 of word 3, since 3 * 64 = 192.
    mask.mBits[missing / 64] &= ~(uint64_t(1) << (missing % 64));
    return mask;
}

// TRUE_COLOR_ALT may be asked for, but the tile made for it reports TRUE_COLOR. Values outside the
// enumeration, on either side, must give a null pointer and not a default kind.
TEST(TileKinds, CreateMakesEachKindFromItsClassAndNothingBeyondSeven)
{
    struct Row {
        COLOR_GROUP kind;
        int type; // -1: no tile
    };
    for (Row const row : { Row { TRUE_COLOR, TRUE_COLOR }, Row { TRUE_COLOR_ALT, TRUE_COLOR }, Row { DCT, DCT },
             Row { REFERENCE, REFERENCE }, Row { COLOR_GROUP(8), -1 }, Row { COLOR_GROUP(-1), -1 } }) {
        TilePtr<> tile(MicroTile::Create(row.kind));
        if (row.type < 0) {
            EXPECT_EQ(tile, nullptr) << row.kind;
            continue;
        }
        ASSERT_NE(tile, nullptr) << row.kind;
        EXPECT_EQ(tile->GetType(), row.type) << row.kind;
        EXPECT_TRUE(tile->checkConsistency());
    }
    // Deleting null must do nothing; the check is simply that this call returns.
    MicroTile::Delete(nullptr);
}

// Other tests lean on this zero start: an empty-mask copy and a refused coefficient read are both
// proved harmless by finding a new tile still zero.
TEST(TileKinds, NewTrueColourAndDctTilesAreZero)
{
    TilePtr<> colour(MicroTile::Create(TRUE_COLOR));
    TilePtr<> dct(MicroTile::Create(DCT));
    EXPECT_THAT(as<TrueColorTile>(colour).mPixels, ::testing::Each(0u));
    EXPECT_THAT(as<DctTile>(dct).mCoefficients, ::testing::Each(0));
}

TEST(TileKinds, TileObjectsComeFromTheirOwnPools)
{
    TilePtr<> colour(MicroTile::Create(TRUE_COLOR));
    // The start value -2 would fail the check below, so elementOf has to find the tile's pool slot
    // and write a row of zero or more.
    int32_t row = -2;
    int32_t column = -2;
    hx::mem::CachingAllocatorBase::elementOf(colour.get(), row, column);
    EXPECT_GE(row, 0);
    EXPECT_GT(TrueColorTile::poolState().localAllocatedBlocks, 0);
}

// A copy of the whole tile drops the top byte, so 0x7F123456 arrives as 0x00123456, while a masked
// copy keeps all 32 bits. A mask of one's own with each bit set must take the same path as
// g_allSet, so the choice goes by the mask's bits and not by its address.
TEST(TileKinds, TrueColourCopyInClearsTransparencyOnlyForTheWholeTile)
{
    Pixels source;
    source.fill(0x7F123456);
    TileMask everyBit;
    everyBit.setAll();
    struct Row {
        char const* name;
        TileMask const* mask;
        unsigned int copied;
    };
    TileMask const most = allButOne(200);
    for (Row const row : { Row { "shared all-set", &TileMask::g_allSet, 0x00123456 },
             Row { "own all-set", &everyBit, 0x00123456 }, Row { "255 bits", &most, 0x7F123456 } }) {
        TilePtr<> tile(MicroTile::Create(TRUE_COLOR));
        // The fill value differs from both expected results, so pixel 200, left out of the third
        // mask, shows whether the copy stayed off it.
        as<TrueColorTile>(tile).mPixels.fill(0xAB);
        tile->CopyIn(source.data(), cTileWidth, *row.mask);
        for (int p = 0; p < cTilePixels; ++p) {
            unsigned int const expected = row.mask->test(p) ? row.copied : 0xAB;
            ASSERT_EQ(as<TrueColorTile>(tile).mPixels[p], expected) << row.name << " pixel " << p;
        }
    }
}

TEST(TileKinds, TrueColourCopiesWithAStrideAndComparesMaskedPixels)
{
    // A 20-pixel-wide buffer: the tile sits at column 3, so strides and offsets must be honoured.
    std::vector<unsigned int> wide(20 * cTileHeight, 0xEEEEEE);
    // The top byte is cleared here because the whole-tile copy below clears it; with random top
    // bytes the tile could not equal its source.
    Pixels const pixels = randomPixels(7, 0x00FFFFFF);
    // 64 bytes are one tile row: 16 pixels of 4 bytes. Row y starts at index y * 20 + 3 of the
    // wide buffer.
    for (int y = 0; y < cTileHeight; ++y)
        std::memcpy(&wide[y * 20 + 3], &pixels[y * cTileWidth], 64);
    TilePtr<> tile(MicroTile::Create(TRUE_COLOR));
    tile->CopyIn(&wide[3], 20, TileMask::g_allSet);
    EXPECT_EQ(as<TrueColorTile>(tile).mPixels, pixels);
    EXPECT_TRUE(as<TrueColorTile>(tile).equals(&wide[3], 20, TileMask::g_allSet));

    // One flipped bit makes the buffer differ from the tile in a single pixel. A mask holding that
    // pixel must see it, and a mask holding the other 255 must not.
    wide[5 * 20 + 3 + 9] ^= 1; // pixel (9, 5) = 89
    EXPECT_FALSE(as<TrueColorTile>(tile).equals(&wide[3], 20, TileMask::g_allSet));
    EXPECT_FALSE(as<TrueColorTile>(tile).equals(&wide[3], 20, maskOf({ 89 })));
    EXPECT_TRUE(as<TrueColorTile>(tile).equals(&wide[3], 20, allButOne(89)));

    std::vector<unsigned int> out(20 * cTileHeight, 0x123);
    tile->CopyOut(&out[3], 20, TileMask::g_allSet, identityFilter());
    for (int y = 0; y < cTileHeight; ++y) {
        // The tile covers columns 3 to 18, so columns 2 and 19 are its direct neighbours. They
        // keep 0x123 unless a row is written too early or too long.
        EXPECT_EQ(out[y * 20 + 2], 0x123u);
        EXPECT_EQ(out[y * 20 + 19], 0x123u);
        for (int x = 0; x < cTileWidth; ++x)
            ASSERT_EQ(out[y * 20 + 3 + x], pixels[y * cTileWidth + x]);
    }
}

// With no bit selected there is nothing to differ, so equals is true even though the tile is zero
// and the source is random.
TEST(TileKinds, AnEmptyMaskTouchesNothingAndComparesEqual)
{
    TileMask const none;
    Pixels source = randomPixels(1);
    TilePtr<> tile(MicroTile::Create(TRUE_COLOR));
    tile->CopyIn(source.data(), cTileWidth, none);
    EXPECT_THAT(as<TrueColorTile>(tile).mPixels, ::testing::Each(0u));
    Pixels out = source;
    tile->CopyOut(out.data(), cTileWidth, none, identityFilter());
    EXPECT_EQ(out, source);
    EXPECT_TRUE(as<TrueColorTile>(tile).equals(source.data(), cTileWidth, none));
}

// A pixel becomes a 16-bit word, low byte first: five bits each of red, green and blue, with the
// top bit set when the pixel's top byte is not zero. For 0x00FF8040 the parts are 31, 16 and 8, so
// 31 * 1024 + 16 * 32 + 8 = 0x7E08, stored as 08 7E.
TEST(TileKinds, TrueColourPayloadWordsAndTheirReadBack)
{
    struct Row {
        unsigned int pixel;
        uint8_t low;
        uint8_t high;
        unsigned int readBack;
    };
    // Reading back shifts each part up by three and leaves the low bits zero, so 0xFF returns as
    // 0xF8 and 0x07 as 0. The top byte survives only as zero or not: 0x01 comes back as 0xFF.
    for (Row const row : { Row { 0x00FF8040, 0x08, 0x7E, 0x00F88040 }, Row { 0x01000000, 0x00, 0x80, 0xFF000000 },
             Row { 0x00FFFFFF, 0xFF, 0x7F, 0x00F8F8F8 }, Row { 0xFF070707, 0x00, 0x80, 0xFF000000 },
             Row { 0x00080808, 0x21, 0x04, 0x00080808 } }) {
        TilePtr<> tile(MicroTile::Create(TRUE_COLOR));
        as<TrueColorTile>(tile).mPixels.fill(row.pixel);
        MemoryAtomList payload;
        as<TrueColorTile>(tile).serialize(payload);
        std::vector<uint8_t> expected;
        for (int p = 0; p < cTilePixels; ++p)
            expected.insert(expected.end(), { row.low, row.high });
        EXPECT_EQ(hx::test::bytesOf(payload), expected) << std::hex << row.pixel;

        TilePtr<> back(MicroTile::Create(TRUE_COLOR));
        ASSERT_TRUE(as<TrueColorTile>(back).deserialize(payload));
        EXPECT_THAT(as<TrueColorTile>(back).mPixels, ::testing::Each(row.readBack)) << std::hex << row.pixel;
        // A successful read takes its bytes off the list, so whatever follows in a longer stream
        // would be next.
        EXPECT_TRUE(payload.empty());
    }
}

TEST(TileKinds, RandomTrueColourTilesRoundTripUpToTheirRounding)
{
    for (unsigned seed = 0; seed < 20; ++seed) {
        TilePtr<> tile(MicroTile::Create(TRUE_COLOR));
        as<TrueColorTile>(tile).mPixels = randomPixels(seed);
        MemoryAtomList payload;
        as<TrueColorTile>(tile).serialize(payload);
        ASSERT_EQ(payload.size(), TrueColorTile::cPayloadBytes);
        TilePtr<> back(MicroTile::Create(TRUE_COLOR));
        ASSERT_TRUE(as<TrueColorTile>(back).deserialize(payload));
        for (int p = 0; p < cTilePixels; ++p) {
            unsigned int const v = as<TrueColorTile>(tile).mPixels[p];
            // The rounding written as a formula. For example 0x12345678 keeps 0x305078 of its
            // colour and, as 0x12 is not zero, comes back as 0xFF305078.
            unsigned int const expected = (v & 0x00F8F8F8) | ((v >> 24) ? 0xFF000000 : 0);
            ASSERT_EQ(as<TrueColorTile>(back).mPixels[p], expected) << "seed " << seed << " pixel " << p;
        }
    }
}

// Each reader must check the length before it touches the list or the tile. The lists are one byte
// short and filled with 0xFF, so even a partly decoded row would disturb the 0x42 pixels.
TEST(TileKinds, ShortBuffersAreRefusedWithoutTakingBytes)
{
    TilePtr<> tile(MicroTile::Create(TRUE_COLOR));
    as<TrueColorTile>(tile).mPixels.fill(0x42);
    std::vector<uint8_t> bytes(TrueColorTile::cPayloadBytes - 1, 0xFF);
    MemoryAtomList shortPayload(bytes.data(), uint32_t(bytes.size()));
    EXPECT_FALSE(as<TrueColorTile>(tile).deserialize(shortPayload));
    EXPECT_EQ(shortPayload.size(), bytes.size());
    MemoryAtomList shortRow(bytes.data(), TrueColorTile::cRgbRowBytes - 1);
    EXPECT_FALSE(as<TrueColorTile>(tile).DeserializeRgbRow(0, shortRow));
    MemoryAtomList shortRgba(bytes.data(), TrueColorTile::cRgbaRowBytes - 1);
    EXPECT_FALSE(as<TrueColorTile>(tile).DeserializeRgbaRow(0, shortRgba));
    EXPECT_THAT(as<TrueColorTile>(tile).mPixels, ::testing::Each(0x42u));
}

// The three-byte form has no room for the top byte, so it reads back as zero, which is opaque
// here. The four-byte form is a plain copy of the row's memory and keeps it.
TEST(TileKinds, RgbRowsAreRedGreenBlueBytesAndComeBackOpaque)
{
    TilePtr<> tile(MicroTile::Create(TRUE_COLOR));
    as<TrueColorTile>(tile).mPixels = randomPixels(3);
    for (int row = 0; row < cTileHeight; ++row) {
        MemoryAtomList rgb;
        as<TrueColorTile>(tile).SerializeRgbRow(rgb, row);
        std::vector<uint8_t> expected;
        for (int x = 0; x < cTileWidth; ++x) {
            unsigned int const v = as<TrueColorTile>(tile).mPixels[row * cTileWidth + x];
            expected.insert(expected.end(), { uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v) });
        }
        ASSERT_EQ(hx::test::bytesOf(rgb), expected) << row;

        // A new tile for each row means that the pixels checked can only have come from this row's
        // bytes.
        TilePtr<> back(MicroTile::Create(TRUE_COLOR));
        ASSERT_TRUE(as<TrueColorTile>(back).DeserializeRgbRow(row, rgb));
        for (int x = 0; x < cTileWidth; ++x)
            ASSERT_EQ(as<TrueColorTile>(back).mPixels[row * cTileWidth + x],
                as<TrueColorTile>(tile).mPixels[row * cTileWidth + x] & 0x00FFFFFF);

        MemoryAtomList rgba;
        as<TrueColorTile>(tile).SerializeRgbaRow(rgba, row);
        std::vector<uint8_t> whole(64);
        // On a little-endian machine the memory order is blue, green, red, top byte, the reverse
        // colour order of the three-byte rows above.
        std::memcpy(whole.data(), &as<TrueColorTile>(tile).mPixels[row * cTileWidth], 64);
        ASSERT_EQ(hx::test::bytesOf(rgba), whole) << row;
    }
}

// The stride counts 32-bit words, not bytes or pixels: 14 words are 56 bytes, of which 16 pixels
// of three bytes fill 48. The pixels start with a zero top byte because this form cannot carry
// one.
TEST(TileKinds, PackedRgbBuffersRoundTripWithAStride)
{
    TilePtr<> tile(MicroTile::Create(TRUE_COLOR));
    as<TrueColorTile>(tile).mPixels = randomPixels(11, 0x00FFFFFF);
    std::vector<unsigned int> packed(14 * cTileHeight, 0xCCCCCCCC); // 48 bytes of a row, 8 to spare
    as<TrueColorTile>(tile).CopyOut24(packed.data(), 14);
    for (int y = 0; y < cTileHeight; ++y) {
        // Word 12 is the first after the 48 bytes. It would change if the last pixel were stored
        // as a full four-byte word.
        ASSERT_EQ(packed[y * 14 + 12], 0xCCCCCCCCu) << "row " << y << " ran past its 48 bytes";
        auto const* bytes = reinterpret_cast<uint8_t const*>(&packed[y * 14]);
        unsigned int const first = as<TrueColorTile>(tile).mPixels[y * cTileWidth];
        EXPECT_EQ(bytes[0], uint8_t(first >> 16));
        EXPECT_EQ(bytes[2], uint8_t(first));
    }
    TilePtr<> back(MicroTile::Create(TRUE_COLOR));
    as<TrueColorTile>(back).CopyIn24(packed.data(), 14);
    EXPECT_EQ(as<TrueColorTile>(back).mPixels, as<TrueColorTile>(tile).mPixels);
}

// The top byte is transparency: 0 shows the source, 0xFF the destination. Each case runs through
// FilterAndBlend directly and then through CopyOut, which must give the same result for the pixels
// its mask selects.
TEST(TileKinds, TheColourFilterShiftsScalesAndBlendsOverTheDestination)
{
    hx::ColorFilter shift = identityFilter();
    shift.redOffset = 100; // 200 + 100 clamps at 255
    // Scalings are in 256ths, so 128 halves: green 200 becomes 100, which is 0x64.
    shift.greenScaling = 128;
    shift.blueOffset = -50; // 20 - 50 clamps at 0
    hx::ColorFilter half = identityFilter();
    half.alphaScaling = 128;
    struct Row {
        char const* name;
        hx::ColorFilter filter;
        unsigned int source;
        unsigned int destination;
        unsigned int result;
    };
    // Blending divides by 256 although the weights add up to 255, so a blended white falls
    // slightly short. Half transparent gives 255 * 127 / 256 = 126, or 0x7E, and full transparency
    // gives 255 * 255 / 256 = 254, or 0xFE. An opaque source must come through exactly. In the
    // last case 0xFE is first scaled to 127, then 255 * 127 / 256 = 126.
    for (Row const& row : { Row { "opaque replaces", identityFilter(), 0x00123456, 0x00FFFFFF, 0x00123456 },
             Row { "transparent keeps almost all", identityFilter(), 0xFF000000, 0x00FFFFFF, 0x00FEFEFE },
             Row { "transparent of a colour", identityFilter(), 0xFF102030, 0x00000000, 0x00000000 },
             Row { "half transparent", identityFilter(), 0x80FFFFFF, 0x00000000, 0x007E7E7E },
             Row { "offsets and scalings", shift, 0x00C8C814, 0x00ABCDEF, 0x00FF6400 },
             Row { "scaled transparency", half, 0xFE000000, 0x00FFFFFF, 0x007E7E7E } }) {
        EXPECT_EQ(FilterAndBlend(row.source, row.destination, row.filter), row.result) << row.name;

        TilePtr<> tile(MicroTile::Create(TRUE_COLOR));
        as<TrueColorTile>(tile).mPixels.fill(row.source);
        Pixels out;
        out.fill(row.destination);
        // Two corner pixels make this a partial copy, and pixel 1 shows that the filter does not
        // reach outside the mask.
        tile->CopyOut(out.data(), cTileWidth, maskOf({ 0, 255 }), row.filter);
        EXPECT_EQ(out[0], row.result) << row.name;
        EXPECT_EQ(out[255], row.result) << row.name;
        EXPECT_EQ(out[1], row.destination) << row.name;
    }
}

// A different kind compares unequal before pixels matter. The clone has its own pixels, so
// changing one in b leaves a as it was, and only a mask without pixel 17 still finds them equal.
TEST(TileKinds, TrueColourEqualityNeedsTheSameKindAndPixels)
{
    TilePtr<> a(MicroTile::Create(TRUE_COLOR));
    as<TrueColorTile>(a).mPixels = randomPixels(5);
    TilePtr<> b(a->Clone());
    TilePtr<> dct(MicroTile::Create(DCT));
    EXPECT_EQ(b->GetType(), TRUE_COLOR);
    EXPECT_TRUE(a->equals(*b, TileMask::g_allSet));
    EXPECT_FALSE(a->equals(*dct, TileMask::g_allSet));
    as<TrueColorTile>(b).mPixels[17] ^= 0x01000000; // the transparency byte counts too
    EXPECT_FALSE(a->equals(*b, TileMask::g_allSet));
    EXPECT_TRUE(a->equals(*b, allButOne(17)));
}

TEST(TileKinds, HashesFeedTheDocumentedBytes)
{
    TilePtr<> colour(MicroTile::Create(TRUE_COLOR));
    as<TrueColorTile>(colour).mPixels = randomPixels(9);
    TilePtr<> dct(MicroTile::Create(DCT));
    std::mt19937 random(4);
    for (int16_t& c : as<DctTile>(dct).mCoefficients)
        c = int16_t(random());
    TilePtr<> reference(MicroTile::Create(REFERENCE));
    Pixels const pixels = randomPixels(10);
    reference->CopyIn(pixels.data(), cTileWidth, TileMask::g_allSet);

    // This machine is little-endian: the arrays' memory is the documented byte order.
    struct Row {
        MicroTile const* tile;
        void const* bytes;
        unsigned long length;
    };
    // The lengths are those of the whole arrays: 256 pixels of four bytes, 384 coefficients of two
    // bytes, and 256 signature samples of two bits. Changing what a tile feeds to its hash, or the
    // order, breaks the match.
    for (Row const row : { Row { colour.get(), as<TrueColorTile>(colour).mPixels.data(), 1024 },
             Row { dct.get(), as<DctTile>(dct).mCoefficients.data(), 768 },
             Row { reference.get(), as<ReferenceTile>(reference).mSignature.data(), 64 } }) {
        hx::Crc16 fromTile;
        row.tile->UpdateHash(fromTile);
        hx::Crc16 fromBytes;
        fromBytes.crc16_update(row.bytes, row.length);
        EXPECT_EQ(fromTile.mValue, fromBytes.mValue) << row.tile->GetType();
        // A clone must hash like its source, or equal tiles could not be found by their hash.
        TilePtr<> clone(row.tile->Clone());
        hx::Crc16 fromClone;
        clone->UpdateHash(fromClone);
        EXPECT_EQ(fromClone.mValue, fromTile.mValue) << row.tile->GetType();
    }
}

// The grey is a weighted sum, blue + 4 * green + 2 * red, divided by 8. White gives 7 * 255 = 1785
// and so 223, or 0xDF, not 0xFF, since the weights add up to 7.
TEST(TileKinds, AWhiteReferenceTilePaintsTheGreyOfItsSignature)
{
    Pixels white;
    white.fill(0x00FFFFFF);
    TilePtr<> tile(MicroTile::Create(REFERENCE));
    tile->CopyIn(white.data(), cTileWidth, TileMask::g_allSet);
    Pixels out;
    // The old top byte 0x12 must be gone as well: the grey is written as a full pixel with a zero
    // top byte.
    out.fill(0x12345678);
    hx::ColorFilter darken = identityFilter();
    darken.redScaling = 0; // not used by the reference layer
    tile->CopyOut(out.data(), cTileWidth, TileMask::g_allSet, darken);
    EXPECT_THAT(out, ::testing::Each(0x00DFDFDFu));
}

TEST(TileKinds, AReferenceSignatureSpreadsEachValueOverADiagonal)
{
    // Rows of four equal pixels whose h >> 3 differ: every group of four paints back its value.
    Pixels pixels;
    for (int p = 0; p < cTilePixels; ++p) {
        // Grey rises by 4 from one group to the next, from 0 to 252. Equal pixels within a group
        // matter because each pixel stores only two bits of its value, and four neighbours
        // together supply all eight.
        unsigned int const grey = (p / 4) * 4 % 256;
        pixels[p] = grey * 0x010101;
    }
    TilePtr<> tile(MicroTile::Create(REFERENCE));
    tile->CopyIn(pixels.data(), cTileWidth, TileMask::g_allSet);
    Pixels out {};
    tile->CopyOut(out.data(), cTileWidth, TileMask::g_allSet, identityFilter());
    for (int p = 0; p < cTilePixels; ++p) {
        unsigned int const v = pixels[p];
        // For equal channels h is 7 * grey: a grey of 4 gives 28, and 28 >> 3 paints as 3.
        unsigned int const h = (v & 0xFF) + 4 * ((v >> 8) & 0xFF) + 2 * ((v >> 16) & 0xFF);
        ASSERT_EQ(out[p], (h >> 3) * 0x010101) << p;
    }
    // Word 0 holds row 0 from its top bits down: column 0 is bits 31 and 30.
    EXPECT_EQ(as<ReferenceTile>(tile).mSignature[0] >> 30, ReferenceTile::Sample(pixels[0], 0, 0));
}

TEST(TileKinds, ReferenceTilesCompareTheSignaturesTheirMaskSelects)
{
    Pixels pixels = randomPixels(21);
    TilePtr<> a(MicroTile::Create(REFERENCE));
    a->CopyIn(pixels.data(), cTileWidth, TileMask::g_allSet);
    // Pixel (5, 2) = 37 gets a value whose sample differs.
    unsigned int const old = ReferenceTile::Sample(pixels[37], 5, 2);
    unsigned int changed = pixels[37];
    // Adding 8 raises the low byte and so h >> 3 by one, as long as that byte does not carry.
    // Several steps may be needed before the two bits sampled at this position change, hence a
    // loop and not a single addition.
    while (ReferenceTile::Sample(changed, 5, 2) == old)
        changed += 8;
    pixels[37] = changed;
    TilePtr<> b(MicroTile::Create(REFERENCE));
    b->CopyIn(pixels.data(), cTileWidth, TileMask::g_allSet);

    // For two reference tiles an empty mask stands for the whole signature: it finds the one
    // changed sample here, and it still accepts the clone below. This differs from the true-colour
    // buffer comparison, where an empty mask compares nothing.
    EXPECT_FALSE(a->equals(*b, TileMask()));
    EXPECT_FALSE(a->equals(*b, TileMask::g_allSet));
    EXPECT_FALSE(a->equals(*b, maskOf({ 36, 37 })));
    EXPECT_TRUE(a->equals(*b, allButOne(37)));
    TilePtr<> const clone(a->Clone());
    EXPECT_TRUE(a->equals(*clone, TileMask()));
    TilePtr<> colour(MicroTile::Create(TRUE_COLOR));
    EXPECT_FALSE(a->equals(*colour, TileMask()));

    auto const& ref = as<ReferenceTile>(a);
    // Right and bottom edges are exclusive, so this rectangle is empty and compares equal although
    // pixel (5, 2) differs. The next starts at column 6 and misses that pixel, the third holds it
    // alone, and the last reaches past the tile on each side and must still find it.
    EXPECT_TRUE(ref.equals(pixels.data(), cTileWidth, hx::Rect { 5, 2, 5, 2 }));
    EXPECT_TRUE(ref.equals(pixels.data(), cTileWidth, hx::Rect { 6, 0, 16, 16 }));
    EXPECT_FALSE(ref.equals(pixels.data(), cTileWidth, hx::Rect { 5, 2, 6, 3 }));
    EXPECT_FALSE(ref.equals(pixels.data(), cTileWidth, hx::Rect { -4, -4, 40, 40 }));
}

// Samples share signature words with their neighbours, so a masked copy has to merge its bits into
// the old words. Storing whole words would replace the rest of rows 0 to 2 with samples of the
// second image.
TEST(TileKinds, AReferenceCopyInKeepsTheUnmaskedSamples)
{
    Pixels first = randomPixels(30);
    Pixels second = randomPixels(31);
    TilePtr<> tile(MicroTile::Create(REFERENCE));
    tile->CopyIn(first.data(), cTileWidth, TileMask::g_allSet);
    TileMask const left = maskOf({ 0, 16, 32 });
    tile->CopyIn(second.data(), cTileWidth, left);
    Pixels mixed = first;
    for (int p : { 0, 16, 32 })
        mixed[p] = second[p];
    EXPECT_TRUE(as<ReferenceTile>(tile).equals(mixed.data(), cTileWidth, hx::Rect { 0, 0, 16, 16 }));
}

TEST(TileKinds, AddMaskReplacesTheMaskByTheRegion)
{
    struct Row {
        char const* name;
        std::vector<hx::Rect> rects;
        int result;
        std::vector<int> someSet;
        std::vector<int> someClear;
    };
    // The return value is the number of pixels set. The squares have 16 each: the first ends at
    // (3, 3) = 51, the second runs from (8, 8) = 136 to (11, 11) = 187. The clear pixels 4, 64 and
    // 188 lie on or beyond the exclusive edges.
    for (Row const& row : {
             Row { "whole tile", { { 0, 0, 16, 16 } }, 256, { 0, 255 }, {} },
             Row { "two squares", { { 0, 0, 4, 4 }, { 8, 8, 12, 12 } }, 32, { 0, 51, 136, 187 }, { 4, 64, 188, 255 } },
             Row { "one row", { { 0, 3, 16, 4 } }, 16, { 48, 63 }, { 47, 64 } },
             Row { "empty", {}, 0, {}, { 0, 255 } },
         }) {
        hx::Region region;
        for (hx::Rect const& r : row.rects)
            region.AddRect(r);
        TileMask mask;
        mask.setAll(); // replaced, not extended
        EXPECT_EQ(mask.AddMask(region), row.result) << row.name;
        EXPECT_EQ(mask.count(), row.result) << row.name;
        for (int p : row.someSet)
            EXPECT_TRUE(mask.test(p)) << row.name << " " << p;
        for (int p : row.someClear)
            EXPECT_FALSE(mask.test(p)) << row.name << " " << p;
    }
}

// The limit is the same on both sides, so -1024 is refused like 1024. The value -32768 is the one
// whose magnitude does not fit a short, so a check that negates within 16 bits would let it
// through.
TEST(TileKinds, DctBlocksAcceptMagnitudesBelow1024)
{
    TilePtr<> tile(MicroTile::Create(DCT));
    struct Row {
        short value;
        bool accepted;
    };
    for (Row const row : { Row { 0, true }, Row { 1023, true }, Row { -1023, true }, Row { 1024, false },
             Row { -1024, false }, Row { -32768, false } }) {
        short block[64] = {};
        // The value sits in the last place, so the check passes only if the scan covers the block
        // to its end.
        block[63] = row.value;
        EXPECT_EQ(as<DctTile>(tile).CheckInput(block), row.accepted) << row.value;
    }
}

// A JPEG strip one tile high of `columns` tiles, 2 x 2 luma and 1 x 1 chroma sampling, written
// from coefficient arrays that `fill` puts tiles into, and read back into coefficient arrays.
class DctStrip {
public:
    explicit DctStrip(int columns)
        : mColumns(columns)
    {
    }

    // fill is called with the arrays and the compressor while both are live, and must not keep
    // either. The standard error handler used here ends the process on a libjpeg error, so no
    // error is returned to the caller.
    template <class Fill> std::vector<unsigned char> write(Fill fill)
    {
        jpeg_compress_struct cinfo {};
        jpeg_error_mgr errors {};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = JDIMENSION(16 * mColumns);
        cinfo.image_height = 16;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        // The factors must come after jpeg_set_defaults, which sets its own. With 2 x 2 luma a
        // tile of 16 x 16 pixels is four luma blocks and one block of each chroma component, six
        // blocks or 384 coefficients.
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
        for (int c = 1; c < 3; ++c)
            cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
        jvirt_barray_ptr arrays[3];
        for (int c = 0; c < 3; ++c) {
            int const h = cinfo.comp_info[c].h_samp_factor;
            int const v = cinfo.comp_info[c].v_samp_factor;
            // TRUE asks for zeroed arrays, so blocks that fill leaves alone are written as zero.
            // The last argument allows v block rows to be accessed at once, which is one full tile
            // row of the component.
            arrays[c] = cinfo.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, TRUE,
                JDIMENSION(h * mColumns), JDIMENSION(v), JDIMENSION(v));
        }
        // This order is needed: jpeg_write_coefficients gives the requested arrays their memory,
        // so fill cannot reach them earlier, and jpeg_finish_compress does the encoding, so
        // changes after it would be lost.
        jpeg_write_coefficients(&cinfo, arrays);
        fill(arrays, cinfo);
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        // jpeg_mem_dest allocated the buffer and left it to the caller. Destroying the compressor
        // does not release it, so it is copied and then freed here.
        std::vector<unsigned char> out(buffer, buffer + size);
        std::free(buffer);
        return out;
    }

    template <class Take> void read(std::vector<unsigned char> const& jpeg, Take take)
    {
        jpeg_decompress_struct cinfo {};
        jpeg_error_mgr errors {};
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_read_header(&cinfo, TRUE);
        // The arrays belong to the decompressor and vanish when it is finished, so take has to
        // copy out what it needs. The input bytes are not copied either and must outlive the read.
        jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
        take(arrays, cinfo);
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
    }

private:
    // Width in tiles, used only by write; read takes its sizes from the JPEG header.
    int mColumns;
};

std::unique_ptr<DctTile, TileDeleter> randomDct(unsigned seed)
{
    std::unique_ptr<DctTile, TileDeleter> tile(static_cast<DctTile*>(MicroTile::Create(DCT)));
    std::mt19937 random(seed);
    // Values run from -200 to 200, well inside the magnitude limit of 1023, and about two thirds
    // become zero. The zeros let the difference test meet coefficients that are zero in one tile
    // or in both.
    for (int16_t& c : tile->mCoefficients)
        c = int16_t(int(random() % 401) - 200) * (random() % 3 == 0 ? 1 : 0);
    return tile;
}

TEST(TileKinds, DctTilesTravelThroughJpegCoefficientArrays)
{
    DctStrip strip(3);
    auto const a = randomDct(1);
    auto const b = randomDct(2);
    auto const c = randomDct(3);
    std::vector<unsigned char> const jpeg = strip.write([&](jvirt_barray_ptr* arrays, jpeg_compress_struct& cinfo) {
        EXPECT_TRUE(a->CopyOutCoeff(arrays, cinfo, 0, 0));
        EXPECT_TRUE(b->CopyOutCoeff(arrays, cinfo, 1, 0));
        EXPECT_TRUE(c->CopyOutCoeff(arrays, cinfo, 2, 0));
        // With three tiles the last column is 2. Column 3 must be refused without an access to the
        // arrays, which have no blocks there.
        EXPECT_FALSE(c->CopyOutCoeff(arrays, cinfo, 3, 0)) << "a column beyond the strip";
    });
    strip.read(jpeg, [&](jvirt_barray_ptr* arrays, jpeg_decompress_struct& cinfo) {
        for (auto const* expected : { a.get(), b.get(), c.get() }) {
            int const column = expected == a.get() ? 0 : expected == b.get() ? 1 : 2;
            TilePtr<> back(MicroTile::Create(DCT));
            // A failed ASSERT leaves only this lambda, so read still finishes and releases the
            // decompressor.
            ASSERT_TRUE(as<DctTile>(back).CopyInCoeff(arrays, cinfo, column));
            EXPECT_TRUE(back->equals(*expected, TileMask())) << column;
        }
        TilePtr<> none(MicroTile::Create(DCT));
        EXPECT_FALSE(as<DctTile>(none).CopyInCoeff(arrays, cinfo, 3));
        // A refused column leaves the tile as it was created.
        EXPECT_THAT(as<DctTile>(none).mCoefficients, ::testing::Each(0));
    });
}

// Column 0 carries held against itself and column 1 carries fresh against held. For a coefficient
// of 50 in held and -30 in fresh the difference is -80, and 50 - 80 gives -30 again. With values
// up to 200 a difference stays within 400, below the limit.
TEST(TileKinds, DctDifferencesAddBackToTheNewTile)
{
    DctStrip strip(2);
    auto const held = randomDct(5);
    auto const fresh = randomDct(6);
    int changed[2] = {};
    int unchanged[2] = {};
    std::vector<unsigned char> const jpeg = strip.write([&](jvirt_barray_ptr* arrays, jpeg_compress_struct& cinfo) {
        EXPECT_TRUE(held->CopyOutDeltaCoeff(arrays, cinfo, held.get(), 0, 0, &changed[0], &unchanged[0]));
        EXPECT_TRUE(fresh->CopyOutDeltaCoeff(arrays, cinfo, held.get(), 1, 0, &changed[1], &unchanged[1]));
    });
    int differ = 0;
    int same = 0;
    int nonZero = 0;
    for (int i = 0; i < DctTile::cCoefficients; ++i) {
        nonZero += held->mCoefficients[i] != 0;
        differ += fresh->mCoefficients[i] != held->mCoefficients[i];
        // A coefficient that is zero in both tiles counts as neither changed nor unchanged, so the
        // two counts need not add up to 384.
        same += fresh->mCoefficients[i] == held->mCoefficients[i] && fresh->mCoefficients[i] != 0;
    }
    EXPECT_EQ(changed[0], 0);
    EXPECT_EQ(unchanged[0], nonZero);
    EXPECT_EQ(changed[1], differ);
    EXPECT_EQ(unchanged[1], same);

    strip.read(jpeg, [&](jvirt_barray_ptr* arrays, jpeg_decompress_struct& cinfo) {
        for (int column : { 0, 1 }) {
            // The receiver must start as a copy of the tile the differences were taken from, and a
            // new one is needed for each column because CopyInDeltaCoeff changes it in place.
            TilePtr<> receiver(held->Clone());
            ASSERT_TRUE(as<DctTile>(receiver).CopyInDeltaCoeff(arrays, cinfo, column));
            EXPECT_TRUE(receiver->equals(column == 0 ? *held : *fresh, TileMask())) << column;
        }
    });
}

} // namespace
