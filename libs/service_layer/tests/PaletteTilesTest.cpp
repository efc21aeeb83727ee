// The palette layer's tiles: payloads and rows byte for byte, payloads that must be refused (index
// 255, more colours than entries, short buffers), equality that really compares, painting over the
// true-colour pixels, palette moves, and the pixel counts a classified tile lends its adaptive
// palette and gives back when deleted.
#include "TileTestClasses.h"
#include "bitmap_compression/PaletteTile.h"

#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/ColorFilter.h"
#include "hx_test/AtomBytes.h"
#include "mem/MemoryAtomList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

namespace {

using namespace service::bmp_processing;
using namespace tile_test;
using hx::mem::MemoryAtomList;
using Bytes = std::vector<uint8_t>;
using Pixels = std::array<unsigned int, cTilePixels>;

// The downcast is unchecked: pass only tiles created as SINGLE_COLOR or one of the PALETTE kinds.
// The tile pointer keeps ownership, so the reference is valid only as long as the tile.
PaletteBasedTile& palette(TilePtr<> const& tile)
{
    return *static_cast<PaletteBasedTile*>(tile.get());
}

// A global palette: index i holds a colour of its own; 253 and 254 their stamps.
std::vector<unsigned int> globalPalette()
{
    // 255 entries cover the indices 0 to 254, so index 255 has no colour here and must be refused
    // before any lookup.
    std::vector<unsigned int> colours(255);
    // Index 7 becomes 0x070707 + 0x100000 = 0x170707. The constant step keeps the colours
    // distinct, so a wrong index shows up as a wrong colour.
    for (unsigned i = 0; i < 255; ++i)
        colours[i] = 0x010101u * i + 0x100000;
    colours[cTransparentIndex] = TRANSPARENT_STAMP;
    colours[cEmptyIndex] = EMPTY_STAMP;
    return colours;
}

// A result other than the expected one is recorded as a failure without stopping, and the tile is
// returned in either case.
TilePtr<> read(COLOR_GROUP kind, Bytes const& payload, hx::ErrorID expected = hx::NoError)
{
    TilePtr<> tile(MicroTile::Create(kind));
    MemoryAtomList in(payload.data(), uint32_t(payload.size()));
    EXPECT_EQ(palette(tile).deserialize(in, globalPalette()), expected) << kind;
    return tile;
}

// Serializes into a fresh list, so the bytes are exactly what this tile writes and can be compared
// with the payload it was read from.
Bytes written(TilePtr<> const& tile)
{
    MemoryAtomList out;
    palette(tile).serialize(out);
    return hx::test::bytesOf(out);
}

// 256 bytes cycling through the given values.
Bytes cycling(std::vector<uint8_t> const& values)
{
    // The values must not be empty because of the modulo. The cycle is cut at 256 bytes: with
    // three values the last pixel gets the first value, since 255 % 3 = 0.
    Bytes bytes(cTilePixels);
    for (int p = 0; p < cTilePixels; ++p)
        bytes[size_t(p)] = values[size_t(p) % values.size()];
    return bytes;
}

class PaletteTiles : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so within one process the table is initialized
    // repeatedly and must tolerate that.
    void SetUp() override { InitializeShiftedColorTable(); }
};

TEST_F(PaletteTiles, NewTilesHaveNoEntries)
{
    for (COLOR_GROUP kind : { SINGLE_COLOR, PALETTE_1BIT, PALETTE_2BIT, PALETTE_4BIT }) {
        TilePtr<> tile(MicroTile::Create(kind));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->GetType(), kind);
        // -1 stands for no transparent entry. Zero could not, because it is a valid slot.
        EXPECT_EQ(palette(tile).mTransparentIndex, -1);
        EXPECT_EQ(palette(tile).mNumEntries, 0);
        EXPECT_FALSE(palette(tile).mIndicesPending);
        EXPECT_FALSE(palette(tile).mAdaptivePalette);
    }
}

TEST_F(PaletteTiles, TheOneBitExampleReadsBackAndPaintsOverTheTrueColour)
{
    // 255 pixels of index 7 and one transparent pixel at the very end, which puts the odd one out
    // at the edge of the index storage.
    Bytes payload(cTilePixels, 7);
    payload.back() = 253;
    TilePtr<> tile = read(PALETTE_1BIT, payload);
    auto const& oneBit = static_cast<PaletteTile<PALETTE_1BIT> const&>(*tile);
    // The low 16 bits of an entry hold its palette index. The high half is used for pixel counts,
    // as the CopyIn test further down shows, hence the mask.
    EXPECT_EQ(oneBit.mEntries[0] & 0xFFFF, 7u);
    EXPECT_EQ(oneBit.mEntries[1] & 0xFFFF, 253u);
    // The transparent entry is not counted here. It takes the slot directly behind the coloured
    // ones: one colour in slot 0, transparent in slot 1.
    EXPECT_EQ(oneBit.mNumEntries, 1);
    EXPECT_EQ(oneBit.mTransparentIndex, 1);
    EXPECT_EQ(oneBit.indexAt(0), 0u);
    EXPECT_EQ(oneBit.indexAt(254), 0u);
    EXPECT_EQ(oneBit.indexAt(255), 1u);
    EXPECT_EQ(oneBit.mIndices[7], 1u) << "the last pixel is the lowest bit of the last word";
    EXPECT_EQ(written(tile), payload);

    // A different value under each pixel, so a copy from the wrong position would be noticed.
    Pixels under;
    for (int p = 0; p < cTilePixels; ++p)
        under[size_t(p)] = 0x00ABCD00u + unsigned(p);
    Pixels out {};
    // The two-buffer form: where the tile is transparent the pixel comes from under, elsewhere
    // from the tile's palette colour.
    palette(tile).CopyOut(out.data(), cTileWidth, under.data(), cTileWidth, TileMask::g_allSet, identityFilter());
    EXPECT_EQ(out[255], under[255]);
    for (int p = 0; p < 255; ++p)
        ASSERT_EQ(out[size_t(p)], globalPalette()[7]) << p;

    // The one-buffer form shows the stamp at the transparent pixel, whatever the filter.
    hx::ColorFilter darken = identityFilter();
    // These settings would visibly change a filtered pixel. The checks below expect both the stamp
    // and the opaque colour 0x170707 unchanged, so this form must not apply the filter to either.
    darken.redScaling = 0;
    darken.alphaOffset = 200;
    palette(tile).CopyOut(out.data(), cTileWidth, TileMask::g_allSet, darken);
    EXPECT_EQ(out[255], 0x00FF55FFu);
    EXPECT_EQ(out[0], globalPalette()[7]);
}

TEST_F(PaletteTiles, PayloadsRoundTripAndRowsMatchThem)
{
    struct Row {
        COLOR_GROUP kind;
        Bytes payload;
    };
    // The rows fill the kinds up to their limits: two colours or one plus transparent in 1 bit,
    // four colours in 2 bits, sixteen or fifteen plus transparent in 4 bits. Index 254 is stored
    // like an ordinary colour, next to a transparent 253.
    for (Row const& row : {
             Row { SINGLE_COLOR, { 42 } },
             Row { PALETTE_1BIT, cycling({ 3, 200 }) },
             Row { PALETTE_1BIT, cycling({ 5, 253, 5 }) },
             Row { PALETTE_2BIT, cycling({ 9, 8, 7, 6, 6, 6 }) },
             Row { PALETTE_2BIT, cycling({ 0, 253, 254 }) },
             Row { PALETTE_4BIT, cycling({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 252 }) },
             Row { PALETTE_4BIT,
                 cycling({ 100, 253, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114 }) },
         }) {
        TilePtr<> tile = read(row.kind, row.payload);
        EXPECT_EQ(written(tile), row.payload) << row.kind;
        // A single-colour payload is one byte, so it is expanded to 256 to compare rows and pixels
        // in the same way as for the other kinds.
        Bytes const whole = row.kind == SINGLE_COLOR ? Bytes(cTilePixels, row.payload[0]) : row.payload;
        for (int r = 0; r < cTileHeight; ++r) {
            MemoryAtomList line;
            palette(tile).SerializeRow(line, r);
            // Row r covers the bytes from 16 * r up to, not including, 16 * r + 16; row 3 is bytes
            // 48 to 63. A single-colour tile must therefore write 16 equal bytes for a row.
            ASSERT_EQ(hx::test::bytesOf(line), Bytes(whole.begin() + 16 * r, whole.begin() + 16 * r + 16))
                << row.kind << " row " << r;
        }
        Pixels out {};
        palette(tile).CopyOut(out.data(), cTileWidth, TileMask::g_allSet, identityFilter());
        // Holds for transparent pixels as well, because entry 253 of the global palette is the
        // stamp that the one-buffer form shows.
        for (int p = 0; p < cTilePixels; ++p)
            ASSERT_EQ(out[size_t(p)], globalPalette()[whole[size_t(p)]]) << row.kind << " pixel " << p;
    }
}

TEST_F(PaletteTiles, MalformedPayloadsAreRefusedAndTakeNothing)
{
    Bytes withIndex255 = cycling({ 1, 2 });
    // Two colours fit a 1-bit tile, so the byte 255 is the one thing wrong with this payload.
    withIndex255[77] = 255;
    struct Row {
        char const* name;
        COLOR_GROUP kind;
        Bytes payload;
    };
    // The transparent index needs a slot of its own, so { 1, 2, 253 } already asks for three where
    // 1 bit offers two. The short row has a single colour and is refused for its 255 bytes alone.
    for (Row const& row : {
             Row { "single 255", SINGLE_COLOR, { 255 } },
             Row { "single, no byte", SINGLE_COLOR, {} },
             Row { "1 bit, index 255", PALETTE_1BIT, withIndex255 },
             Row { "1 bit, three colours", PALETTE_1BIT, cycling({ 1, 2, 3 }) },
             Row { "1 bit, two colours and transparent", PALETTE_1BIT, cycling({ 1, 2, 253 }) },
             Row { "2 bit, five colours", PALETTE_2BIT, cycling({ 1, 2, 3, 4, 5 }) },
             Row { "2 bit, four colours and transparent", PALETTE_2BIT, cycling({ 1, 2, 3, 4, 253 }) },
             Row { "4 bit, seventeen colours", PALETTE_4BIT,
                 cycling({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 }) },
             Row { "4 bit, short", PALETTE_4BIT, Bytes(255, 1) },
         }) {
        // The tile first receives valid content, so the test can tell a refused read that leaves
        // the tile alone from one that clears or half overwrites it.
        TilePtr<> tile = read(row.kind, row.kind == SINGLE_COLOR ? Bytes { 9 } : cycling({ 9, 10 }));
        Bytes const before = written(tile);
        MemoryAtomList in(row.payload.data(), uint32_t(row.payload.size()));
        EXPECT_EQ(palette(tile).deserialize(in, globalPalette()), hx::hx_WrongFormat) << row.name;
        // The stream must keep its full length after a refusal, so the reader has to check the
        // payload before it takes any bytes.
        EXPECT_EQ(in.size(), row.payload.size()) << row.name;
        EXPECT_EQ(written(tile), before) << row.name;
    }
}

TEST_F(PaletteTiles, EqualityComparesThePixels)
{
    Bytes const base = cycling({ 1, 2, 3, 253 });
    Bytes changed = base;
    // Position 130 holds 3 because 130 % 4 = 2. The new value 1 already occurs in the tile, so
    // both tiles use the same set of colours and differ only in which pixel has which; comparing
    // the entries alone would miss it.
    changed[130] = 1; // was 3
    TilePtr<> a = read(PALETTE_2BIT, base);
    TilePtr<> same = read(PALETTE_2BIT, base);
    TilePtr<> other = read(PALETTE_2BIT, changed);
    // The same pixels in the 4-bit kind: equality demands the same kind, not just the same
    // picture.
    TilePtr<> wider = read(PALETTE_4BIT, base);
    EXPECT_TRUE(a->equals(*same, TileMask()));
    EXPECT_FALSE(a->equals(*other, TileMask()));
    EXPECT_FALSE(a->equals(*other, TileMask::g_allSet));
    EXPECT_FALSE(a->equals(*wider, TileMask())) << "another kind";
    TileMask notThatPixel;
    notThatPixel.setAll();
    // Pixel 130 is 2 * 64 + 2, so its flag is bit 2 of word 2. With that pixel left out of the
    // comparison the two tiles count as equal.
    notThatPixel.mBits[2] &= ~(uint64_t(1) << 2);
    EXPECT_TRUE(a->equals(*other, notThatPixel));

    TilePtr<> single = read(SINGLE_COLOR, { 5 });
    TilePtr<> singleSame = read(SINGLE_COLOR, { 5 });
    TilePtr<> singleOther = read(SINGLE_COLOR, { 6 });
    EXPECT_TRUE(single->equals(*singleSame, TileMask()));
    EXPECT_FALSE(single->equals(*singleOther, TileMask()));
    EXPECT_FALSE(single->equals(*a, TileMask()));
}

TEST_F(PaletteTiles, ExportWritesTheColoursAndTheTransparentStamp)
{
    TilePtr<> tile = read(PALETTE_2BIT, cycling({ 12, 40, 253 }));
    std::vector<unsigned int> exported(255, 0);
    // The result is the highest index used by the tile. The bound is loose here because the
    // transparent entry takes part; the opaque cases below name the exact index.
    EXPECT_GE(palette(tile).ExportColorTable(exported), 253);
    EXPECT_EQ(exported[12], globalPalette()[12]);
    EXPECT_EQ(exported[40], globalPalette()[40]);
    EXPECT_EQ(exported[253], TRANSPARENT_STAMP);

    TilePtr<> opaque = read(PALETTE_2BIT, cycling({ 12, 40 }));
    EXPECT_EQ(palette(opaque).ExportColorTable(exported), 40);
    TilePtr<> single = read(SINGLE_COLOR, { 77 });
    EXPECT_EQ(palette(single).ExportColorTable(exported), 77);
    // The table ends at index 9, so nothing can be stored for 77. The index is still returned,
    // which tells a caller how large the table would have to be.
    std::vector<unsigned int> tooShort(10, 0);
    EXPECT_EQ(palette(single).ExportColorTable(tooShort), 77) << "an index beyond the vector is not written";
}

TEST_F(PaletteTiles, PaletteMovesRemapIndicesAndRefreshColours)
{
    // 0xFFFFFFFF marks an index that does not move. The vector is indexed by the old palette index
    // and holds the new one.
    std::vector<unsigned int> const noMoves(255, 0xFFFFFFFF);
    std::vector<unsigned int> moves = noMoves;
    moves[12] = 30;
    moves[40] = 255; // not a palette index: ignored
    // The colours at the old index 12, the new index 30 and the unmoved index 40 all differ from
    // before, so the painted result shows which entry the tile really looked up.
    std::vector<unsigned int> repainted = globalPalette();
    repainted[12] = 0x00121212;
    repainted[30] = 0x00303030;
    repainted[40] = 0x00404040;
    struct Row {
        std::vector<unsigned int> const* remap;
        Bytes after;
    };
    // Without moves the first pixel keeps index 12 and turns 0x121212; with them it becomes index
    // 30 and 0x303030. Index 40 stays in both cases, as its target 255 is ignored, yet its colour
    // is refreshed to 0x404040.
    for (Row const& row : { Row { &noMoves, cycling({ 12, 40, 253 }) }, Row { &moves, cycling({ 30, 40, 253 }) } }) {
        TilePtr<> tile = read(PALETTE_2BIT, cycling({ 12, 40, 253 }));
        palette(tile).ExchangeColorTable(*row.remap, repainted);
        EXPECT_EQ(written(tile), row.after);
        Pixels out {};
        palette(tile).CopyOut(out.data(), cTileWidth, TileMask::g_allSet, identityFilter());
        EXPECT_EQ(out[0], repainted[row.after[0]]);
        EXPECT_EQ(out[1], 0x00404040u);
        EXPECT_EQ(out[2], TRANSPARENT_STAMP);
    }
    // The single-colour kind keeps its index differently from the indexed kinds, as one payload
    // byte, so the move from 12 to 30 is checked for it separately.
    TilePtr<> single = read(SINGLE_COLOR, { 12 });
    palette(single).ExchangeColorTable(moves, repainted);
    EXPECT_EQ(written(single), Bytes { 30 });
}

// A tile's clouds from pixels: pixel p has colour colours[owner[p]]; the clouds named in `palette`
// are rated for the palette layer, the others for true colour.
struct Classified {
    // The clouds and the grid belong together: a grid pixel names its cloud by the set id that
    // these clouds handed out, so a test must pass both from the same object to CopyIn.
    SortedPixelClouds clouds { SortedPixelClouds::cTileCapacity };
    PixelDescription grid[cTileHeight][cTileWidth] {};
};

// Needs one owner per pixel, each a valid position in colours, and one flag per colour. The
// ratings come last because the clouds exist only after the pixels have been inserted.
void classify(Classified& c, std::vector<uint32_t> const& colours, std::vector<int> const& owner,
    std::vector<bool> const& toPalette)
{
    for (int p = 0; p < cTilePixels; ++p) {
        PixelDescription& d = c.grid[p / cTileWidth][p % cTileWidth];
        d.mColor = colours[size_t(owner[size_t(p)])];
        // InsertPixel returns the id of the cloud that took the pixel. CopyIn later uses it to get
        // from a pixel to its cloud and that cloud's rating.
        d.mSetId = c.clouds.InsertPixel(d.mColor, 0);
    }
    for (auto& [key, cloud] : c.clouds.mKeyMap) {
        // Finds the flag of a cloud through its reference colour. This requires each cloud to
        // stand for exactly one listed colour; if two colours were merged into a new reference,
        // the search would end past the last flag.
        size_t const which
            = size_t(std::find(colours.begin(), colours.end(), cloud->mReferenceColor) - colours.begin());
        cloud->mRating = toPalette[which] ? PixelCloud::PALETTE_LAYER : PixelCloud::TRUE_COLOR_LAYER;
    }
}

// Sixteen far-apart colours.
std::vector<uint32_t> sixteenColours()
{
    std::vector<uint32_t> colours;
    // For i = 9 the parts are 0xD0, 0x50 and 0x90, giving 0xD05090. The distance between the
    // colours keeps InsertPixel from merging them into one cloud.
    for (uint32_t i = 0; i < 16; ++i)
        colours.push_back(((i * 0x50) & 0xFF) << 16 | ((i & 3) * 0x50) << 8 | (i * 16));
    return colours;
}

TEST_F(PaletteTiles, FifteenPaletteCloudsAndTrueColourMakeAFourBitTile)
{
    std::vector<uint32_t> const colours = sixteenColours();
    std::vector<int> owner(cTilePixels);
    for (int p = 0; p < cTilePixels; ++p)
        owner[size_t(p)] = p % 16;
    std::vector<bool> toPalette(16, true);
    // Fifteen colours remain for the palette layer. With the transparent slot needed for the
    // pixels of colour 9 they use all sixteen slots of a 4-bit tile.
    toPalette[9] = false; // stays in true colour
    Classified c;
    classify(c, colours, owner, toPalette);
    // Stops the test if colours were merged, since the counts below assume sixteen clouds of
    // sixteen pixels.
    ASSERT_EQ(c.clouds.mKeyMap.size(), 16u);

    SmartPtr<SortedPixelClouds> adaptive(new SortedPixelClouds(SortedPixelClouds::cPaletteCapacity));
    // The cycle has to be open before CopyIn adds pixel counts to the adaptive palette, and it is
    // closed before FinishPaletteIndizes asks for final indices.
    adaptive->SetState(SortedPixelClouds::BEGIN_CYCLE);
    TilePtr<> under(MicroTile::Create(TRUE_COLOR));
    auto& trueColour = static_cast<TrueColorTile&>(*under);
    for (int p = 0; p < cTilePixels; ++p)
        trueColour.mPixels[size_t(p)] = colours[size_t(owner[size_t(p)])];
    TilePtr<> tile(MicroTile::Create(PALETTE_4BIT));
    auto& fourBit = static_cast<PaletteTile<PALETTE_4BIT>&>(*tile);
    // Takes the pixels whose cloud is rated for the palette and overwrites them in the true-colour
    // tile with the fill 0x00EEEEEE. Pixels of colour 9 keep their true colour and become
    // transparent in this tile.
    fourBit.CopyIn(&trueColour, c.grid, adaptive, c.clouds, 0x00EEEEEE);

    EXPECT_EQ(fourBit.mNumEntries, 15);
    EXPECT_EQ(fourBit.mTransparentIndex, 15);
    EXPECT_EQ(fourBit.mEntries[15] & 0xFFFF, 253u);
    // Until the cycle ends the palette indices of the coloured entries are not settled, so the
    // tile has to be finished before it is painted or summarized.
    EXPECT_TRUE(fourBit.mIndicesPending);
    // The high halves are the pixel counts of the entries, the transparent one included: 15 * 16 +
    // 16 = 256.
    int total = 0;
    for (uint32_t entry : fourBit.mEntries)
        total += int(entry >> 16);
    EXPECT_EQ(total, 256);
    for (int p = 0; p < cTilePixels; ++p) {
        bool const kept = owner[size_t(p)] == 9;
        // Slot 15 is the transparent one, so exactly the pixels of colour 9 may carry it.
        ASSERT_EQ(fourBit.indexAt(p) == 15u, kept) << p;
        ASSERT_EQ(trueColour.mPixels[size_t(p)], kept ? colours[9] : 0x00EEEEEEu) << p;
    }
    // Only palette pixels are lent: 15 colours of 16 pixels each make 240, without the 16
    // transparent ones.
    EXPECT_EQ(adaptive->GetNumberPixels(), 240u);

    adaptive->SetState(SortedPixelClouds::END_CYCLE);
    fourBit.FinishPaletteIndizes();
    EXPECT_FALSE(fourBit.mIndicesPending);
    Pixels out {};
    fourBit.CopyOut(
        out.data(), cTileWidth, trueColour.mPixels.data(), cTileWidth, TileMask::g_allSet, identityFilter());
    // Both layers together must give back the original picture: the palette tile hides the fill
    // colour, and colour 9 shows through from below.
    for (int p = 0; p < cTilePixels; ++p)
        ASSERT_EQ(out[size_t(p)], colours[size_t(owner[size_t(p)])]) << p;

    PixelSummary counts {};
    // The summary again leaves out the transparent pixels. Its counts per palette slot must agree
    // with what the adaptive palette has recorded.
    EXPECT_EQ(fourBit.SummarizePixels(counts), 240);
    EXPECT_TRUE(adaptive->ComparePixelCount(counts));

    // A clone holds no link: deleting it gives nothing back; deleting the tile gives back all.
    MicroTile::Delete(tile->Clone());
    EXPECT_EQ(adaptive->GetNumberPixels(), 240u);
    tile.reset();
    // The last link is gone, so the clouds themselves must disappear as well; a count of 0 with
    // clouds left behind would keep palette slots occupied.
    EXPECT_EQ(adaptive->GetNumberPixels(), 0u);
    EXPECT_TRUE(adaptive->mKeyMap.empty());
    EXPECT_EQ(adaptive->mUsedClouds, 0);
}

TEST_F(PaletteTiles, ASingleColourTileCountsAllItsPixels)
{
    Classified c;
    classify(c, { 0x00336699 }, std::vector<int>(cTilePixels, 0), { true });
    SmartPtr<SortedPixelClouds> adaptive(new SortedPixelClouds(SortedPixelClouds::cPaletteCapacity));
    adaptive->SetState(SortedPixelClouds::BEGIN_CYCLE);
    TilePtr<> tile(MicroTile::Create(SINGLE_COLOR));
    // No true-colour tile is passed: the one cloud is rated for the palette, so no pixel is left
    // for another layer.
    palette(tile).CopyIn(nullptr, c.grid, adaptive, c.clouds, 0);
    adaptive->SetState(SortedPixelClouds::END_CYCLE);
    palette(tile).FinishPaletteIndizes();
    PixelSummary counts {};
    EXPECT_EQ(palette(tile).SummarizePixels(counts), 256);
    // There is one cloud, so the first map entry is the right one. Its slot is the palette index,
    // and therefore both the position in counts and the byte the tile writes.
    int const slot = adaptive->mKeyMap.begin()->second->mSlot;
    EXPECT_EQ(counts[slot].mCount, 256);
    EXPECT_EQ(counts[slot].mColor, 0x00336699u);
    EXPECT_EQ(written(tile), Bytes { uint8_t(slot) });
    Pixels out {};
    palette(tile).CopyOut(out.data(), cTileWidth, TileMask::g_allSet, identityFilter());
    EXPECT_THAT(out, ::testing::Each(0x00336699u));
    tile.reset();
    EXPECT_EQ(adaptive->GetNumberPixels(), 0u);
}

TEST_F(PaletteTiles, ASingleColourTileWithoutAPaletteCloudLendsNothing)
{
    SmartPtr<SortedPixelClouds> adaptive(new SortedPixelClouds(SortedPixelClouds::cPaletteCapacity));
    adaptive->SetState(SortedPixelClouds::BEGIN_CYCLE);
    // With id 0 taken, a tile that treated an unset id as a real link would take pixels away from
    // this cloud, and the total would drop below 300.
    adaptive->InsertPixelSet(tile_test::paletteCloud(0x00445566, 300)); // owns set id 0
    Classified c;
    classify(c, { 0x00336699 }, std::vector<int>(cTilePixels, 0), { false });
    {
        TilePtr<> tile(MicroTile::Create(SINGLE_COLOR));
        palette(tile).CopyIn(nullptr, c.grid, adaptive, c.clouds, 0);
        // The cloud is rated for true colour, so the tile must not keep a reference to the
        // adaptive palette.
        EXPECT_FALSE(static_cast<SingleColorTile&>(*tile).mSingleAdaptivePalette);
    }
    // Checked after the inner scope has deleted the tile, because deletion is the moment at which
    // a lent count would be given back.
    EXPECT_EQ(adaptive->GetNumberPixels(), 300u);
}

TEST_F(PaletteTiles, ATileReadFromAStreamGivesNothingBack)
{
    SmartPtr<SortedPixelClouds> adaptive(new SortedPixelClouds(SortedPixelClouds::cPaletteCapacity));
    PixelCloud cloud;
    cloud.Reset(hx::RGBQUAD(0x010203), false, 0);
    cloud.mPixelCount = 50;
    adaptive->InsertPixelSet(cloud);
    adaptive->UpdateMostPopularColor(false, 0);
    {
        // Tiles made by read are never handed the adaptive palette, so they have nothing to return
        // when the scope ends, and the 50 pixels must remain.
        TilePtr<> tile = read(PALETTE_1BIT, cycling({ 0, 253 }));
        TilePtr<> single = read(SINGLE_COLOR, { 0 });
    }
    EXPECT_EQ(adaptive->GetNumberPixels(), 50u);
}

} // namespace
