// The tile codec's colour-key table: bit i of the index lands on bit 4i; it is filled in a fresh
// process before anything builds it, and building it again gives the same table.
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/PixelClouds.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using service::bmp_processing::gShiftedColorTable;
using service::bmp_processing::InitializeShiftedColorTable;

TEST(ShiftedColorTable, EachBitOfTheIndexMovesToFourTimesItsPlace)
{
    InitializeShiftedColorTable();
    struct Row {
        uint32_t index;
        uint32_t entry;
    };
    for (Row const row :
        { Row { 0x00, 0x00000000 }, Row { 0x01, 0x00000001 }, Row { 0x02, 0x00000010 }, Row { 0x03, 0x00000011 },
            Row { 0x80, 0x10000000 }, Row { 0xA5, 0x10100101 }, Row { 0x5A, 0x01011010 }, Row { 0xFF, 0x11111111 } }) {
        EXPECT_EQ(gShiftedColorTable[row.index], row.entry) << std::hex << row.index;
    }
}

// Each death test re-runs the binary for this test only, so nothing has built the table there. An
// empty table gave every colour the key 0: a cloud set merged black into white, and the adaptive
// palette gave every palette pixel of a drawn picture the colour of its first cloud.
TEST(ShiftedColorTable, AFreshProcessKeysColoursApartBeforeAnyBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            service::bmp_processing::SortedPixelClouds clouds(
                service::bmp_processing::SortedPixelClouds::cTileCapacity);
            int const white = clouds.InsertPixel(0xFFFFFF, 0);
            int const black = clouds.InsertPixel(0x000000, 0);
            bool const apart = white != black && clouds.mKeyMap.size() == 2;
            std::_Exit(apart && gShiftedColorTable[0xA5] == 0x10100101 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ShiftedColorTable, ARebuildGivesTheSameTable)
{
    InitializeShiftedColorTable();
    auto const first = gShiftedColorTable;
    gShiftedColorTable.fill(0xDEADBEEF);
    InitializeShiftedColorTable();
    EXPECT_EQ(gShiftedColorTable, first);
    for (uint32_t index = 0; index < 256; ++index)
        EXPECT_EQ(gShiftedColorTable[index] & ~0x11111111u, 0u) << "only bits 4i are used: " << index;
}

} // namespace
