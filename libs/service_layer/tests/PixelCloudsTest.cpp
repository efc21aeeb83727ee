// Colour clouds: filing pixels by distance and key, the top colours, packing (which must end even
// when its costs overflow), the adaptive palette's cycles with their palette updates, and the pool
// that a double removal must not corrupt.
#include "bitmap_compression/PixelClouds.h"

#include "bitmap_compression/ShiftedColorTable.h"
#include "hx_test/AtomBytes.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using namespace service::bmp_processing;

class PixelClouds : public ::testing::Test {
protected:
    void SetUp() override { InitializeShiftedColorTable(); }

    static std::set<int> slotsInUse(SortedPixelClouds const& set)
    {
        std::set<int> slots;
        for (auto const& [key, cloud] : set.mKeyMap)
            slots.insert(cloud->mSlot);
        return slots;
    }

    // Far-apart colours: no two are near.
    static uint32_t farColour(int i)
    {
        return uint32_t(((i * 37) % 256) << 16 | ((i * 91) % 256) << 8 | (i * 53) % 256);
    }
};

TEST_F(PixelClouds, ATileOfOneColourIsOneCloud)
{
    SortedPixelClouds set(SortedPixelClouds::cTileCapacity);
    std::set<int> ids;
    for (int p = 0; p < 256; ++p)
        ids.insert(set.InsertPixel(0xFF336699, p % 2));
    ASSERT_EQ(set.mKeyMap.size(), 1u);
    PixelCloud const& cloud = *set.mKeyMap.begin()->second;
    EXPECT_EQ(cloud.mPixelCount, 256);
    EXPECT_EQ(cloud.mEdgeCount, 128);
    EXPECT_EQ(cloud.mReferenceColor, 0x336699u) << "the top byte is dropped";
    EXPECT_EQ(cloud.GetNumberColors(), 1);
    EXPECT_EQ(cloud.mTopColors[0], (std::pair<int32_t, uint32_t> { 256, 0x336699 }));
    EXPECT_EQ(cloud.mSumRed, 256 * 0x33);
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(set.GetNumberPixels(), 256u);
}

TEST_F(PixelClouds, AColourJoinsBelowDistance50)
{
    struct Row {
        uint32_t second;
        size_t clouds;
    };
    // From black: (7, 0, 0) is 49 away, (7, 1, 0) 50, (5, 5, 0) 50.
    for (Row const row : { Row { 0x070000, 1 }, Row { 0x070100, 2 }, Row { 0x050500, 2 }, Row { 0x000007, 1 } }) {
        SortedPixelClouds set(SortedPixelClouds::cTileCapacity);
        int const first = set.InsertPixel(0, 0);
        int const second = set.InsertPixel(row.second, 0);
        EXPECT_EQ(set.mKeyMap.size(), row.clouds) << std::hex << row.second;
        EXPECT_EQ(first == second, row.clouds == 1) << std::hex << row.second;
    }
}

TEST_F(PixelClouds, TheLookupComparesOnlyThreeCloudsOnceThereAreMore)
{
    // 0x7F7F7F is 3 away from 0x808080, but its key lies below every key of the set.
    SortedPixelClouds three(SortedPixelClouds::cTileCapacity);
    for (uint32_t c : { 0x000080u, 0x800000u, 0x808080u })
        three.InsertPixel(c, 0);
    uint32_t const query = 0x7F7F7F;
    auto const found = three.FindNearestCloud(query, ColorKey(query));
    ASSERT_NE(found, three.mKeyMap.end());
    EXPECT_EQ(found->second->mReferenceColor, 0x808080u);

    SortedPixelClouds four(SortedPixelClouds::cTileCapacity);
    for (uint32_t c : { 0x000080u, 0x008000u, 0x800000u, 0x808080u })
        four.InsertPixel(c, 0);
    EXPECT_EQ(four.FindNearestCloud(query, ColorKey(query)), four.mKeyMap.end());
    // A key at or above the near cloud's starts the window there.
    uint32_t const above = 0x818181;
    auto const atKey = four.FindNearestCloud(above, ColorKey(above));
    ASSERT_NE(atKey, four.mKeyMap.end());
    EXPECT_EQ(atKey->second->mReferenceColor, 0x808080u);
}

TEST_F(PixelClouds, ASeventeenthColourPacksTheTileSetFirst)
{
    SortedPixelClouds set(SortedPixelClouds::cTileCapacity);
    for (int i = 0; i < 16; ++i)
        set.InsertPixel(farColour(i), 0);
    ASSERT_EQ(set.mKeyMap.size(), 16u);
    set.InsertPixel(0x123456, 0);
    EXPECT_LE(set.mKeyMap.size(), 16u);
    EXPECT_EQ(set.mKeyMap.count(ColorKey(0x123456)), 1u);
    EXPECT_EQ(set.GetNumberPixels(), 17u);
    EXPECT_EQ(slotsInUse(set).size(), set.mKeyMap.size()) << "every cloud in the map has its own slot";
    EXPECT_EQ(size_t(set.mUsedClouds), set.mKeyMap.size());
}

TEST_F(PixelClouds, TopColoursReplaceTheLeastFrequent)
{
    PixelCloud cloud;
    cloud.Reset(hx::RGBQUAD(1), false, 0);
    for (uint32_t c : { 1u, 2u, 2u, 3u, 4u, 4u }) // counts 2, 2, 1, 2
        cloud.AddPixel(hx::RGBQUAD(c), 0);
    cloud.AddPixel(hx::RGBQUAD(5), 0); // takes the place of 3, the least frequent
    EXPECT_EQ(cloud.mTopColors[2], (std::pair<int32_t, uint32_t> { 1, 5 }));
    EXPECT_EQ(cloud.GetNumberColors(), 4);
    EXPECT_TRUE(cloud.AreTwoColorsCovering(3));
    EXPECT_FALSE(cloud.AreTwoColorsCovering(4));

    PixelCloud other;
    other.Reset(hx::RGBQUAD(1), true, 1);
    other.mTopColors[0].first = 9;
    cloud.Merge(other);
    EXPECT_EQ(cloud.mPixelCount, 9);
    EXPECT_EQ(cloud.mEdgeCount, 1);
    // Colour 1 now appears twice: merged pairs are not added up.
    int ones = 0;
    for (auto const& top : cloud.mTopColors)
        ones += top.second == 1;
    EXPECT_EQ(ones, 2);
}

TEST_F(PixelClouds, PackingMergesCheapNeighboursOnly)
{
    SortedPixelClouds set(SortedPixelClouds::cPaletteCapacity);
    // Two pairs of near colours (50 to 99 apart, so each starts its own cloud) far from each other.
    for (uint32_t c : { 0x000000u, 0x000008u, 0x800000u, 0x800008u })
        set.InsertPixel(c, 0);
    ASSERT_EQ(set.mKeyMap.size(), 4u);
    set.PackClouds(500, 0);
    EXPECT_EQ(set.mKeyMap.size(), 2u);
    EXPECT_EQ(set.GetNumberPixels(), 4u);
    set.PackClouds(500, 0);
    EXPECT_EQ(set.mKeyMap.size(), 2u) << "the remaining pair costs far more than 500";
    set.PackClouds(500, 1);
    EXPECT_EQ(set.mKeyMap.size(), 1u) << "one is always merged when asked for one";
    EXPECT_EQ(set.GetNumberPixels(), 4u);
}

TEST_F(PixelClouds, PackingEndsWhenCostsOverflowOrExceedEveryThreshold)
{
    struct Row {
        unsigned threshold;
        int count;
        int32_t pixels;
    };
    // 50 million pixels times a distance of thousands overflows 32 bits; summed over 40 clouds the
    // counts still fit.
    for (Row const row : { Row { 500, 100, 50'000'000 }, Row { 0, 5, 1000 }, Row { 0xFFFFFFFF, 200, 50'000'000 },
             Row { 500, 126, 70000 } }) {
        SortedPixelClouds set(SortedPixelClouds::cPaletteCapacity);
        for (int i = 0; i < 40; ++i)
            set.InsertPixel(farColour(i), 0);
        for (auto& [key, cloud] : set.mKeyMap)
            cloud->mPixelCount = row.pixels;
        size_t const before = set.mKeyMap.size();
        set.PackClouds(row.threshold, row.count);
        EXPECT_LT(set.mKeyMap.size(), before) << row.threshold << " " << row.count;
        EXPECT_EQ(size_t(set.mUsedClouds), set.mKeyMap.size());
    }
}

TEST_F(PixelClouds, RemovingPixelsReleasesACloudOnceOnly)
{
    SortedPixelClouds set(SortedPixelClouds::cPaletteCapacity);
    set.InsertPixel(0x112233, 0);
    set.InsertPixel(0x445566, 0);
    set.UpdateMostPopularColor(false, 0);
    int const slot = set.mKeyMap.begin()->second->mSlot;
    set.RemovePixels(slot, 1, 0);
    EXPECT_EQ(set.mKeyMap.size(), 1u);
    EXPECT_EQ(set.mUsedClouds, 1);
    set.RemovePixels(slot, 1, 0); // a second removal for a freed slot
    set.RemovePixels(-1, 1, 0);
    set.RemovePixels(253, 1, 0);
    EXPECT_EQ(set.mUsedClouds, 1);

    set.InsertPixel(0x808080, 0);
    set.InsertPixel(0xF0F0F0, 0);
    EXPECT_EQ(set.mKeyMap.size(), 3u);
    EXPECT_EQ(slotsInUse(set).size(), 3u) << "a cloud given back twice would be handed out twice";
    EXPECT_EQ(slotsInUse(set).count(slot), 1u) << "the freed slot is the next one reused";
}

TEST_F(PixelClouds, StampColoursAreSentAsTheirReplacement)
{
    struct Row {
        uint32_t first;
        uint32_t sent;
    };
    for (Row const row : { Row { TRANSPARENT_STAMP, STAMP_REPLACEMENT }, Row { EMPTY_STAMP, STAMP_REPLACEMENT },
             Row { 0x123456, 0x123456 }, Row { STAMP_REPLACEMENT, STAMP_REPLACEMENT } }) {
        SortedPixelClouds set(SortedPixelClouds::cPaletteCapacity);
        int const id = set.InsertPixel(row.first, 0);
        EXPECT_EQ(set.cloudOfSet(id)->mPaletteColor, TRANSPARENT_STAMP) << "no colour before a cycle ends";
        set.UpdateMostPopularColor(false, 0);
        EXPECT_EQ(set.cloudOfSet(id)->mPaletteColor, row.sent) << std::hex << row.first;
    }
}

PixelCloud cloudOfTilePixels(uint32_t colour, int pixels)
{
    PixelCloud cloud;
    cloud.Reset(hx::RGBQUAD(colour), false, 0);
    for (int i = 1; i < pixels; ++i)
        cloud.AddPixel(hx::RGBQUAD(colour), 0);
    cloud.mRating = PixelCloud::PALETTE_LAYER;
    return cloud;
}

TEST_F(PixelClouds, ACycleSendsItsNewCloudsAndItsMergedOldSlots)
{
    SortedPixelClouds palette(SortedPixelClouds::cPaletteCapacity);
    palette.SetState(SortedPixelClouds::BEGIN_CYCLE);
    int const a = palette.InsertPixelSet(cloudOfTilePixels(0x102030, 10));
    int const b = palette.InsertPixelSet(cloudOfTilePixels(0x1020A0, 5)); // too far for packing to merge
    EXPECT_NE(a, b);
    EXPECT_EQ(palette.InsertPixelSet(cloudOfTilePixels(0x102030, 3)), a) << "the same reference colour joins";
    palette.SetState(SortedPixelClouds::END_CYCLE);
    int const slotA = palette.cloudOfSet(a)->mSlot;
    int const slotB = palette.cloudOfSet(b)->mSlot;
    EXPECT_EQ(palette.mUpdate.mRunEntries,
        (std::map<uint32_t, uint32_t> { { uint32_t(slotA), 0x102030 }, { uint32_t(slotB), 0x1020A0 } }));
    EXPECT_TRUE(palette.mUpdate.mIndexMoves.empty());
    EXPECT_EQ(palette.cloudOfSet(a)->mPixelCount, 13);

    // Nothing new and nothing merged: the update is empty, four zero bytes.
    palette.SetState(SortedPixelClouds::BEGIN_CYCLE);
    int const again = palette.InsertPixelSet(cloudOfTilePixels(0x102030, 1));
    palette.SetState(SortedPixelClouds::END_CYCLE);
    EXPECT_EQ(palette.cloudOfSet(again)->mSlot, slotA);
    hx::mem::MemoryAtomList form;
    ASSERT_EQ(palette.mUpdate.serialize(form), hx::NoError);
    EXPECT_EQ(hx::test::bytesOf(form), (std::vector<uint8_t> { 0, 0, 0, 0 }));

    // An old cloud merged away leaves a move from its slot to the survivor's.
    palette.SetState(SortedPixelClouds::BEGIN_CYCLE);
    palette.PackClouds(500, 1);
    palette.SetState(SortedPixelClouds::END_CYCLE);
    ASSERT_EQ(palette.mKeyMap.size(), 1u);
    int const survivor = palette.mKeyMap.begin()->second->mSlot;
    int const gone = survivor == slotA ? slotB : slotA;
    EXPECT_EQ(palette.mUpdate.mIndexMoves,
        (std::vector<std::pair<uint8_t, uint8_t>> { { uint8_t(gone), uint8_t(survivor) } }));
    EXPECT_TRUE(palette.mUpdate.mRunEntries.empty());
}

TEST_F(PixelClouds, AFullPaletteHalvesItselfForANewColour)
{
    SortedPixelClouds palette(SortedPixelClouds::cPaletteCapacity);
    palette.SetState(SortedPixelClouds::BEGIN_CYCLE);
    int filed = 0;
    for (uint32_t c = 0; filed < SortedPixelClouds::cPaletteCapacity; c += 0x000809) {
        palette.InsertPixelSet(cloudOfTilePixels(c & 0xFFFFFF, 1));
        filed = int(palette.mKeyMap.size());
    }
    palette.InsertPixelSet(cloudOfTilePixels(0xABCDEF, 1));
    EXPECT_LE(palette.mKeyMap.size(), size_t(SortedPixelClouds::cPaletteCapacity / 2 + 2));
    EXPECT_EQ(palette.mKeyMap.count(ColorKey(0xABCDEF)), 1u);
    EXPECT_EQ(size_t(palette.mUsedClouds), palette.mKeyMap.size());
    palette.SetState(SortedPixelClouds::END_CYCLE);
    EXPECT_EQ(palette.mUpdate.mRunEntries.size(), palette.mKeyMap.size()) << "every cloud is new in its first cycle";
}

TEST_F(PixelClouds, PixelCountsAreComparedWithATileSummary)
{
    SortedPixelClouds palette(SortedPixelClouds::cPaletteCapacity);
    int const id = palette.InsertPixelSet(cloudOfTilePixels(0x0A0B0C, 7));
    int const slot = palette.cloudOfSet(id)->mSlot;
    PixelColorCount expected[255] {};
    expected[slot] = { 0x0A0B0C, 7 };
    EXPECT_TRUE(palette.ComparePixelCount(expected));
    expected[slot].mCount = 8;
    EXPECT_FALSE(palette.ComparePixelCount(expected));
    expected[slot] = { 0x0A0B0D, 7 };
    EXPECT_FALSE(palette.ComparePixelCount(expected));
}

TEST_F(PixelClouds, MainColoursKeepTheMostFrequent)
{
    MainColor main;
    for (uint32_t c = 1; c <= 8; ++c)
        main.AddMainColor(c, int(c));
    EXPECT_EQ(main.mColors.size(), 8u);
    main.AddMainColor(3, 100);
    main.AddMainColor(99, 1); // trims to the four largest counts first
    EXPECT_EQ(main.mColors, (std::map<uint32_t, int32_t> { { 3, 103 }, { 6, 6 }, { 7, 7 }, { 8, 8 }, { 99, 1 } }));
}

TEST_F(PixelClouds, AMegaCloudAveragesItsMembers)
{
    SortedPixelClouds set(SortedPixelClouds::cTileCapacity);
    set.InsertPixel(0x102030, 1);
    set.InsertPixel(0x102030, 0);
    set.InsertPixel(0x405060, 0);
    ASSERT_EQ(set.mKeyMap.size(), 2u);
    auto first = set.mKeyMap.cbegin();
    MegaJpegCloud mega(first);
    EXPECT_EQ(mega.mMeanColor, first->second->mReferenceColor);
    mega.AddCloud(std::next(first));
    EXPECT_EQ(mega.mPixelCount, 3);
    EXPECT_EQ(mega.mEdgeCount, 1);
    EXPECT_EQ(mega.mMeanColor,
        uint32_t((0x10 * 2 + 0x40) / 3) << 16 | uint32_t((0x20 * 2 + 0x50) / 3) << 8 | uint32_t((0x30 * 2 + 0x60) / 3));
    EXPECT_EQ(mega.mClouds.size(), 2u);
}

} // namespace
