// The binary tile format: run-pair codes byte for byte, the palette framing and the DCT counts of
// the worked examples, random tiles of every written layer through writer and reader, and readers
// that drop malformed updates without reading out of range.
#include "TileTestClasses.h"

#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/ProcessTileFrequency.h"
#include "graphic/Region.h"
#include "hx_test/AtomBytes.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "mem/StatBitArray.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace service::bmp_processing;
using namespace tile_test;
using hx::Point;
using hx::Rect;
using hx::mem::MemoryAtomList;
using hx::test::bytesOf;
using Bytes = std::vector<uint8_t>;

// The primary stream tells which positions have a tile, as run pairs; the secondary one carries
// the tiles' contents.
struct Streams {
    MemoryAtomList primary;
    MemoryAtomList secondary;
};

// Writes one layer and reads it into a fresh bitmap of the same size, giving the changed mask.
hx::BitArray roundTrip(LayeredBitmapEx const& from, LayeredBitmapEx& to, LAYER layer, hx::Region const& region)
{
    Streams s;
    from.serialize_tvx8_format(s.primary, s.secondary, layer, region, nullptr, false, nullptr, nullptr);
    hx::BitArray changed(from.size());
    EXPECT_EQ(to.deserialize_tvx8_format(layer, region, false, s.primary, s.secondary, changed), hx::NoError);
    // Reading takes the bytes out of the lists, so anything left over means that writer and reader
    // disagree on a length.
    EXPECT_TRUE(s.primary.empty());
    EXPECT_TRUE(s.secondary.empty());
    return changed;
}

TEST(TileRunPairs, CodesByteForByte)
{
    struct Case {
        uint64_t skip;
        uint64_t active;
        Bytes code;
    };
    // A pair is a number of skipped positions and then of active ones, stored less one. The
    // leading bits choose the split: 00 has 5 bits of skip and 1 of active, 01 has 4 and 2, 10 has
    // 1 and 5. With two bytes, 1100 has 3 and 9, 1101 has 9 and 3, 1110 has 6 and 6; 1111 has 14
    // and 14 in four bytes. So (1, 4) is 01 0001 11 = 0x47, and (100, 5) is 1101 001100100 100 =
    // D3 24. The cases sit at the limits where the next form takes over.
    Case const cases[] = {
        { 0, 1, { 0x00 } },
        { 1, 4, { 0x47 } },
        { 2, 1, { 0x04 } },
        { 0, 20, { 0x93 } },
        { 0, 2, { 0x01 } },
        { 31, 2, { 0x3F } },
        { 1, 32, { 0xBF } },
        { 3, 100, { 0xC6, 0x63 } },
        { 100, 5, { 0xD3, 0x24 } },
        { 40, 40, { 0xEA, 0x27 } },
        { 32, 1, { 0xD1, 0x00 } },
        { 2, 32, { 0xC4, 0x1F } },
        { 7, 512, { 0xCF, 0xFF } },
        { 8, 9, { 0xE2, 0x08 } },
        { 511, 8, { 0xDF, 0xFF } },
        { 1000, 1000, { 0xF0, 0xFA, 0x03, 0xE7 } },
        { 512, 1, { 0xF0, 0x80, 0x00, 0x00 } },
        { 16383, 16384, { 0xFF, 0xFF, 0xFF, 0xFF } },
    };
    for (Case const& c : cases) {
        MemoryAtomList list;
        {
            // The scope matters: the last pair is written when the writer is destroyed, so the
            // list may only be read after that.
            ProcessTileFrequency writer(list, false);
            for (uint64_t i = 0; i < c.skip; ++i)
                writer.skipped();
            for (uint64_t i = 0; i < c.active; ++i)
                writer.active();
        }
        EXPECT_EQ(bytesOf(list), c.code) << c.skip << ", " << c.active;

        ProcessTileFrequency reader(list, true);
        bool ok = true;
        uint64_t skipped = 0;
        // next gives false for a skipped position and true for an active one. A bad code also
        // gives false, so ok has to end the loop as well.
        while (!reader.next(&ok) && ok)
            ++skipped;
        ASSERT_TRUE(ok);
        EXPECT_EQ(skipped, c.skip);
        // The first active position has been taken by then, and mActive holds those still to come
        // in the pair.
        EXPECT_EQ(reader.mActive + 1, c.active);
    }
}

TEST(TileRunPairs, LongActiveRunsSplitAndWalksEndWithAPair)
{
    MemoryAtomList list;
    {
        ProcessTileFrequency writer(list, false);
        for (int i = 0; i < 16385; ++i)
            writer.active();
        writer.skipped();
        writer.skipped();
    }
    // 16384 is the most a pair can hold, so the run splits into (0, 16384) and (0, 1). The two
    // trailing skips close as (2, 1) = 0x04; its active position lies beyond the walk and is never
    // reached by a reader that stops there.
    EXPECT_EQ(bytesOf(list), (Bytes { 0xF0, 0x00, 0x3F, 0xFF, 0x00, 0x04 }));
    MemoryAtomList none;
    {
        ProcessTileFrequency writer(none, false);
    }
    EXPECT_TRUE(none.empty());
}

TEST(TileBinaryFormat, PaletteWorkedExample)
{
    std::vector<unsigned int> const palette = fullTilePalette();
    LayeredBitmapEx bitmap(Point { 4, 2 });
    // One palette index for each of the 256 pixels, with two different values, as many as a 1-bit
    // tile can tell apart.
    Bytes oneBit(256, 3);
    oneBit[7] = 9;
    bitmap.SetTile({ 0, 0 }, PALETTE_LAYER, singleColourTile(1, palette));
    bitmap.SetTile({ 2, 0 }, PALETTE_LAYER, singleColourTile(2, palette));
    bitmap.SetTile({ 3, 0 }, PALETTE_LAYER, paletteTileOfPayload(PALETTE_1BIT, oneBit, palette));
    bitmap.SetTile({ 0, 1 }, PALETTE_LAYER, paletteTileOfPayload(PALETTE_1BIT, oneBit, palette));
    bitmap.SetTile({ 1, 1 }, PALETTE_LAYER, paletteTileOfPayload(PALETTE_1BIT, oneBit, palette));
    hx::Region const region(Rect { 0, 0, 4, 2 });

    Streams s;
    EXPECT_EQ(
        bitmap.serialize_tvx8_format(s.primary, s.secondary, PALETTE_LAYER, region, nullptr, false, nullptr, nullptr),
        5u);
    // The walk goes row by row and runs on across the row end: one active tile, then one skipped
    // and four active, (2,0), (3,0), (0,1) and (1,1), then two skipped.
    EXPECT_EQ(bytesOf(s.primary), (Bytes { 0x00, 0x47, 0x04 }));
    // A byte with the top bit set switches to the kind in its low bits and brings one tile.
    // Without that bit it gives the number of further tiles of the same kind, less one: 0x00
    // brings one more single colour, 0x01 two more 1-bit tiles.
    Bytes expected { 0x80, 1, 0x00, 2, 0x81 };
    expected.insert(expected.end(), oneBit.begin(), oneBit.end());
    expected.push_back(0x01);
    for (int i = 0; i < 2; ++i)
        expected.insert(expected.end(), oneBit.begin(), oneBit.end());
    EXPECT_EQ(bytesOf(s.secondary), expected);

    // Palette tiles at the skipped positions go.
    LayeredBitmapEx back(Point { 4, 2 });
    // The stream carries indexes and no colours, so the receiver must have the palette beforehand.
    givePaletteTo(back, palette);
    for (Point p : { Point { 1, 0 }, Point { 2, 1 }, Point { 3, 1 } })
        back.SetTile(p, PALETTE_LAYER, singleColourTile(7, palette));
    hx::BitArray changed(Point { 4, 2 });
    ASSERT_EQ(back.deserialize_tvx8_format(PALETTE_LAYER, region, false, s.primary, s.secondary, changed), hx::NoError);
    EXPECT_TRUE(back.equals(bitmap, PALETTE_LAYER, TRUE_COLOR_LAYER));
    // The mask names only the tiles that were sent. The three removed ones are not marked.
    hx::BitArray active(Point { 4, 2 });
    for (Point p : { Point { 0, 0 }, Point { 2, 0 }, Point { 3, 0 }, Point { 0, 1 }, Point { 1, 1 } })
        active.Set(unsigned(p.x), unsigned(p.y));
    EXPECT_TRUE(changed.equals(active));
}

TEST(TileBinaryFormat, PaletteFramingOfRunsAndKindChanges)
{
    std::vector<unsigned int> const palette = fullTilePalette();
    struct Case {
        std::vector<COLOR_GROUP> kinds;
        Bytes framing; // the secondary stream with every 1-bit payload shown as the byte 0xEE
    };
    // The kind byte brings the first tile and one group the other fifteen, 0x0E + 1, which is the
    // largest group. A seventeenth tile therefore opens a new group, 0x00.
    Bytes sixteen { 0x80, 5, 0x0E };
    sixteen.insert(sixteen.end(), 15, 5);
    Bytes seventeen = sixteen;
    seventeen.insert(seventeen.end(), { 0x00, 5 });
    Case const cases[] = {
        { std::vector<COLOR_GROUP>(16, SINGLE_COLOR), sixteen },
        { std::vector<COLOR_GROUP>(17, SINGLE_COLOR), seventeen },
        { { SINGLE_COLOR, SINGLE_COLOR, PALETTE_1BIT, SINGLE_COLOR }, { 0x80, 5, 0x00, 5, 0x81, 0xEE, 0x80, 5 } },
        { { PALETTE_1BIT, SINGLE_COLOR, SINGLE_COLOR, SINGLE_COLOR }, { 0x81, 0xEE, 0x80, 5, 0x01, 5, 5 } },
    };
    Bytes const oneBit(256, 5);
    for (Case const& c : cases) {
        int const n = int(c.kinds.size());
        LayeredBitmapEx bitmap(Point { n, 1 });
        Bytes expected;
        for (int x = 0; x < n; ++x)
            bitmap.SetTile({ x, 0 }, PALETTE_LAYER,
                c.kinds[size_t(x)] == SINGLE_COLOR ? singleColourTile(5, palette)
                                                   : paletteTileOfPayload(PALETTE_1BIT, oneBit, palette));
        // 0xEE can stand for a payload because no framing byte or colour in the cases has that
        // value.
        for (uint8_t b : c.framing) {
            if (b == 0xEE)
                expected.insert(expected.end(), oneBit.begin(), oneBit.end());
            else
                expected.push_back(b);
        }
        Streams s;
        hx::Region const region(Rect { 0, 0, n, 1 });
        bitmap.SerializePaletteLayer(s.primary, s.secondary, region, nullptr, false, nullptr, nullptr);
        EXPECT_EQ(bytesOf(s.secondary), expected) << n;
        LayeredBitmapEx back(Point { n, 1 });
        givePaletteTo(back, palette);
        hx::BitArray changed(Point { n, 1 });
        ASSERT_EQ(back.DeserializePaletteLayer(region, s.primary, s.secondary, changed), hx::NoError);
        EXPECT_TRUE(back.equals(bitmap, PALETTE_LAYER, NO_LAYER)) << n;
    }
}

TEST(TileBinaryFormat, DctWorkedExamples)
{
    // A fixed seed makes a failing run repeatable.
    std::mt19937 random(5);
    struct Case {
        hx::Region region;
        std::vector<Point> tiles;
        Bytes primary;
    };
    hx::Region twoBands(Rect { 0, 0, 1, 1 });
    twoBands.AddRect(Rect { 2, 1, 3, 2 });
    // The counts come first, 32 bits with the low byte first, and the run pairs follow. The second
    // case has a count for each of its two rectangles, but one pair, 0x01, since the run crosses
    // from one to the other. Without tiles the count of zero stands alone, with no pair for the
    // skipped positions.
    Case const cases[] = {
        { hx::Region(Rect { 0, 0, 3, 1 }), { { 0, 0 }, { 2, 0 } }, { 2, 0, 0, 0, 0x00, 0x02 } },
        { twoBands, { { 0, 0 }, { 2, 1 } }, { 1, 0, 0, 0, 1, 0, 0, 0, 0x01 } },
        { hx::Region(Rect { 0, 0, 3, 2 }), {}, { 0, 0, 0, 0 } },
    };
    for (Case const& c : cases) {
        LayeredBitmapEx bitmap(Point { 3, 2 });
        bitmap.Allocate(DCT_LAYER, bitmap.size());
        for (Point p : c.tiles)
            bitmap.SetTile(p, DCT_LAYER, randomDctTile(random));
        Streams s;
        EXPECT_EQ(
            bitmap.serialize_tvx8_format(s.primary, s.secondary, DCT_LAYER, c.region, nullptr, false, nullptr, nullptr),
            c.tiles.size());
        EXPECT_EQ(bytesOf(s.primary), c.primary);
        EXPECT_EQ(s.secondary.empty(), c.tiles.empty());

        LayeredBitmapEx back(Point { 3, 2 });
        back.Allocate(DCT_LAYER, back.size());
        hx::BitArray changed(Point { 3, 2 });
        ASSERT_EQ(
            back.deserialize_tvx8_format(DCT_LAYER, c.region, false, s.primary, s.secondary, changed), hx::NoError);
        EXPECT_TRUE(back.equals(bitmap, DCT_LAYER, REFERENCE_LAYER));
        EXPECT_TRUE(s.secondary.empty());
    }
}

TEST(TileBinaryFormat, RandomTilesRoundTripThroughEveryLayer)
{
    std::mt19937 random(2024);
    std::vector<unsigned int> const palette = fullTilePalette();
    Point const size { 60, 14 };
    // Two rectangles in two bands, so that runs and palette framing cross rectangles; the 630
    // DCT tiles or so in the lower one make a second strip.
    hx::Region region(Rect { 3, 0, 20, 2 });
    region.AddRect(Rect { 0, 2, 60, 14 });
    LayeredBitmapEx bitmap(size);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            // Only the region travels, so a tile outside it would make the comparisons of the
            // whole bitmaps fail.
            if (!region.PointInRegion({ x, y }))
                continue;
            if (random() % 3 != 0)
                bitmap.SetTile({ x, y }, PALETTE_LAYER, randomPaletteTile(COLOR_GROUP(random() % 4), random, palette));
            if (random() % 3 != 0)
                bitmap.SetTile({ x, y }, TRUE_COLOR_LAYER, randomTrueColourTile(random));
            if (random() % 8 != 0)
                bitmap.SetTile({ x, y }, DCT_LAYER, randomDctTile(random));
        }
    // Starts without a size and has to take it from the region it reads.
    LayeredBitmapEx back(Point {});
    givePaletteTo(back, palette);
    for (LAYER layer : { PALETTE_LAYER, DCT_LAYER, TRUE_COLOR_LAYER }) {
        // The layers go into the same bitmap one after another, so reading one must leave the
        // earlier ones as they are. That is compared after the loop.
        hx::BitArray const changed = roundTrip(bitmap, back, layer, region);
        hx::Region defined;
        bitmap.GetDefinedRegion(Rect { 0, 0, size.x, size.y }, layer, defined);
        defined.AssignIntersect(region);
        EXPECT_TRUE(changed.equals(defined)) << layer;
    }
    EXPECT_EQ(back.size(), size);
    EXPECT_TRUE(back.equals(bitmap, PALETTE_LAYER, TRUE_COLOR_LAYER));
    EXPECT_TRUE(back.equals(bitmap, DCT_LAYER, REFERENCE_LAYER));
    // True colour travels as 5:5:5: each channel keeps its top five bits.
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            auto const* a = static_cast<TrueColorTile const*>(bitmap.getTile({ x, y }, TRUE_COLOR_LAYER));
            auto const* b = static_cast<TrueColorTile const*>(back.getTile({ x, y }, TRUE_COLOR_LAYER));
            // Stops here if only one side has a tile, as both pointers are used below.
            ASSERT_EQ(a == nullptr, b == nullptr);
            if (a != nullptr) {
                for (int p = 0; p < cTilePixels; ++p)
                    ASSERT_EQ(a->mPixels[size_t(p)] & 0xF8F8F8, b->mPixels[size_t(p)]) << x << "," << y;
            }
        }
}

TEST(TileBinaryFormat, IncrementalDctAddsDifferencesToTheReceiversTiles)
{
    std::mt19937 random(77);
    Point const size { 4, 2 };
    hx::Region const region(Rect { 0, 0, 4, 2 });
    LayeredBitmapEx before(size);
    LayeredBitmapEx now(size);
    before.Allocate(DCT_LAYER, size);
    now.Allocate(DCT_LAYER, size);
    for (int x = 0; x < 4; ++x) {
        before.SetTile({ x, 0 }, DCT_LAYER, randomDctTile(random));
        now.SetTile({ x, 0 }, DCT_LAYER, randomDctTile(random));
    }
    // A tile the earlier bitmap lacks, so the writer has nothing to subtract from here and the
    // receiver nothing to add to.
    now.SetTile({ 1, 1 }, DCT_LAYER, randomDctTile(random));

    LayeredBitmapEx receiver(size);
    // Differences only add up if the receiver starts from the same tiles the writer subtracted.
    receiver.Clone(before, Rect { 0, 0, 4, 2 });
    Streams s;
    int changedCoefficients = 0;
    int unchanged = 0;
    // A bitmap with a size but no allocated DCT layer gives 0xFFFFFFFF. The same streams serve the
    // next call, so a refusal must leave nothing in them.
    EXPECT_EQ(LayeredBitmapEx(size).SerializeIncrementalDctLayer(s.primary, s.secondary, before, region,
                  &changedCoefficients, &unchanged, nullptr, false, nullptr, nullptr),
        0xFFFFFFFFu);
    EXPECT_EQ(now.SerializeIncrementalDctLayer(s.primary, s.secondary, before, region, &changedCoefficients, &unchanged,
                  nullptr, false, nullptr, nullptr),
        5u);
    EXPECT_GT(changedCoefficients, 0);
    hx::BitArray changed(size);
    ASSERT_EQ(receiver.deserialize_tvx8_format(DCT_LAYER, region, true, s.primary, s.secondary, changed), hx::NoError);
    EXPECT_TRUE(receiver.equals(now, DCT_LAYER, REFERENCE_LAYER));
}

TEST(TileBinaryFormat, WriterRefusesASkipRunNoPairHolds)
{
    LayeredBitmapEx bitmap(Point { 16500, 1 });
    bitmap.SetTile({ 16499, 0 }, TRUE_COLOR_LAYER, MicroTile::Create(TRUE_COLOR));
    Streams s;
    // The skip of 16499 exceeds 16383, the most that 14 bits hold. The writer then gives up the
    // whole layer and leaves both streams empty, where a partial one would misplace the tile.
    EXPECT_EQ(bitmap.serialize_tvx8_format(s.primary, s.secondary, TRUE_COLOR_LAYER,
                  hx::Region(Rect { 0, 0, 16500, 1 }), nullptr, false, nullptr, nullptr),
        0u);
    EXPECT_TRUE(s.primary.empty());
    EXPECT_TRUE(s.secondary.empty());
    EXPECT_EQ(bitmap.serialize_tvx8_format(s.primary, s.secondary, TRUE_COLOR_LAYER,
                  hx::Region(Rect { 16000, 0, 16500, 1 }), nullptr, false, nullptr, nullptr),
        1u);
    // Starting the region at 16000 leaves a skip of 499, which fits the form with nine bits: 1101
    // 111110011 000.
    EXPECT_EQ(bytesOf(s.primary), (Bytes { 0xDF, 0x98 }));
}

TEST(TileBinaryFormat, MasksChooseTheTilesAndRecordWhatWasSent)
{
    std::vector<unsigned int> const palette = fullTilePalette();
    LayeredBitmapEx bitmap(Point { 6, 1 });
    for (int x = 0; x < 6; ++x)
        bitmap.SetTile({ x, 0 }, PALETTE_LAYER, singleColourTile(uint8_t(x), palette));
    hx::StatBitArray pending(Point { 6, 1 });
    // Tiles 0 to 4 are waiting, and the one coarse cell set below covers tiles 0 to 2. A tile goes
    // out only if both masks have it, hence three.
    pending.Set(Rect { 0, 0, 5, 1 });
    hx::StatBitArray coarse(Point { 2, 1 });
    coarse.Set(0u, 0u);
    hx::StatBitArray sent(Point { 6, 1 });
    Streams s;
    EXPECT_EQ(bitmap.SerializePaletteLayer(
                  s.primary, s.secondary, hx::Region(Rect { 0, 0, 6, 1 }), &pending, true, &coarse, &sent),
        3u);
    EXPECT_EQ(bytesOf(s.primary), (Bytes { 0x42, 0x06 }));
    // The tiles sent are cleared from the pending mask, 5 - 3 = 2, so tiles 3 and 4 still wait for
    // a later call.
    EXPECT_EQ(pending.sum(), 2);
    EXPECT_EQ(sent.sum(), 3);
    EXPECT_TRUE(sent.get(2, 0));
    EXPECT_FALSE(sent.get(3, 0));
}

TEST(TileBinaryFormat, MalformedUpdatesAreDroppedWithAnError)
{
    std::vector<unsigned int> const palette = fullTilePalette();
    struct Case {
        char const* what;
        LAYER layer;
        hx::Region region;
        Bytes primary;
        Bytes secondary;
    };
    // One byte less than 256 pixels of two bytes.
    Bytes const trueColourShort(511, 0);
    Bytes index255(256, 255);
    index255.insert(index255.begin(), 0x81);
    Bytes tooManyColours(256);
    // Three different colours under the 1-bit kind byte added below, one more than it allows.
    for (int p = 0; p < 256; ++p)
        tooManyColours[size_t(p)] = uint8_t(p % 3);
    tooManyColours.insert(tooManyColours.begin(), 0x81);
    // A case breaks one rule and keeps the rest plausible. 0xF0 announces four bytes and only two
    // come; 0x84 names kind 4 where the last is 3; 0x0F asks for 16 tiles where a group ends at
    // 15; index 255 is refused although it fits the byte; the DCT count of 3 exceeds the two
    // positions of its region; and FF D8 opens a JPEG that has no valid marker after it.
    Case const cases[] = {
        { "pairs end before the walk", PALETTE_LAYER, hx::Region(Rect { 0, 0, 4, 1 }), { 0x00 }, { 0x80, 1 } },
        { "code cut short", PALETTE_LAYER, hx::Region(Rect { 0, 0, 4, 1 }), { 0xF0, 0x00 }, {} },
        { "kind beyond the layer", PALETTE_LAYER, hx::Region(Rect { 0, 0, 1, 1 }), { 0x00 }, { 0x84, 1 } },
        { "count beyond a group", PALETTE_LAYER, hx::Region(Rect { 0, 0, 1, 1 }), { 0x00 }, { 0x0F, 1 } },
        { "palette index 255", PALETTE_LAYER, hx::Region(Rect { 0, 0, 1, 1 }), { 0x00 }, index255 },
        { "single colour 255", PALETTE_LAYER, hx::Region(Rect { 0, 0, 1, 1 }), { 0x00 }, { 0x80, 255 } },
        { "more colours than entries", PALETTE_LAYER, hx::Region(Rect { 0, 0, 1, 1 }), { 0x00 }, tooManyColours },
        { "payload missing", PALETTE_LAYER, hx::Region(Rect { 0, 0, 1, 1 }), { 0x00 }, { 0x81, 1, 2 } },
        { "true colour short", TRUE_COLOR_LAYER, hx::Region(Rect { 0, 0, 1, 1 }), { 0x00 }, trueColourShort },
        { "negative region", TRUE_COLOR_LAYER, hx::Region(Rect { -2, 0, 1, 1 }), { 0x00 }, {} },
        { "region beyond the cap", PALETTE_LAYER, hx::Region(Rect { 0, 0, 30000, 30000 }), { 0x00 }, { 0x80, 1 } },
        { "counts cut short", DCT_LAYER, hx::Region(Rect { 0, 0, 2, 1 }), { 1, 0 }, {} },
        { "count beyond the positions", DCT_LAYER, hx::Region(Rect { 0, 0, 2, 1 }), { 3, 0, 0, 0, 0x02 }, {} },
        { "strip missing", DCT_LAYER, hx::Region(Rect { 0, 0, 2, 1 }), { 1, 0, 0, 0, 0x00 }, {} },
        { "strip not JPEG", DCT_LAYER, hx::Region(Rect { 0, 0, 2, 1 }), { 1, 0, 0, 0, 0x00 }, { 0xFF, 0xD8, 0x12 } },
    };
    for (Case const& c : cases) {
        LayeredBitmapEx bitmap(Point { 4, 1 });
        MemoryAtomList primary(c.primary.data(), uint32_t(c.primary.size()));
        MemoryAtomList secondary(c.secondary.data(), uint32_t(c.secondary.size()));
        hx::BitArray changed(Point { 4, 1 });
        EXPECT_NE(bitmap.deserialize_tvx8_format(c.layer, c.region, false, primary, secondary, changed), hx::NoError)
            << c.what;
        // Even a refused region of 30000 by 30000 must not have enlarged the grid beyond the cap.
        // The product is taken in 64 bits so that a huge size can't wrap round and pass.
        EXPECT_LE(bitmap.size().x * int64_t(bitmap.size().y), LayeredBitmapEx::cMaxGridTiles) << c.what;
    }
}

} // namespace
