#include "graphic/Emf.h"
#include "graphic/Bitmap.h"
#include "graphic/BitmapContext.h"
#include "graphic/RelativeRectRegion.h"
#include "io/Path.h"
#include "mem/MemoryAtomList.h"

#include "BitmapTestSupport.h"
#include "hx_test/AtomBytes.h"
#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using hx::test::bytesOf;

TEST(Emf, WireFormIsCountThenBytes)
{
    hx::Emf empty;
    hx::mem::MemoryAtomList list;
    empty.serialize(list);
    EXPECT_EQ(bytesOf(list), (Bytes { 0, 0, 0, 0 }));

    uint8_t const three[] = { 3, 0, 0, 0, 0xAA, 0xBB, 0xCC, 0x55 };
    hx::mem::MemoryAtomList in(three, sizeof three);
    hx::Emf picture;
    ASSERT_EQ(picture.deserialize(in), hx::NoError);
    EXPECT_EQ(picture.size(), 3u);
    EXPECT_EQ(Bytes(picture.bytes(), picture.bytes() + 3), (Bytes { 0xAA, 0xBB, 0xCC }));
    EXPECT_NE(picture.handle(), 0);
    EXPECT_EQ(in.size(), 1u);

    hx::mem::MemoryAtomList out;
    picture.serialize(out);
    EXPECT_EQ(bytesOf(out), (Bytes { 3, 0, 0, 0, 0xAA, 0xBB, 0xCC }));

    ASSERT_EQ(picture.deserialize(list), hx::NoError); // the empty picture replaces it
    EXPECT_EQ(picture.size(), 0u);
    EXPECT_EQ(picture.bytes(), nullptr);
}

TEST(Emf, CountsBeyondTheMessageAreRefused)
{
    hx::Emf picture;
    uint8_t const one[] = { 1, 0, 0, 0, 0x42 };
    hx::mem::MemoryAtomList in(one, sizeof one);
    ASSERT_EQ(picture.deserialize(in), hx::NoError);

    for (Bytes const& bad :
        { Bytes {}, Bytes { 1, 0 }, Bytes { 2, 0, 0, 0, 9 }, Bytes { 0xFF, 0xFF, 0xFF, 0xFF, 1, 2 } }) {
        hx::mem::MemoryAtomList list(bad.data(), uint32_t(bad.size()));
        EXPECT_EQ(picture.deserialize(list), hx::sl_DataContentError) << bad.size();
        EXPECT_EQ(list.size(), bad.size());
        EXPECT_EQ(picture.size(), 1u); // unchanged
        EXPECT_EQ(picture.bytes()[0], 0x42);
    }
}

TEST(Emf, PlacementIsEmptyOnThisPlatform)
{
    hx::Emf picture;
    hx::RelativeRectRegion placement;
    placement.mBottomRight.Set(hx::RelativeCorner::FromRight, 0, 0, hx::RelativeCorner::FromBottom, 0, 0);
    EXPECT_EQ(picture.GetAbsolutePlacement(hx::Point { 10, 10 }, hx::Point { 50, 40 }, placement, true), hx::Rect {});
    EXPECT_EQ(placement.Absolute(hx::Rect { 5, 6, 50, 40 }), (hx::Rect { 5, 6, 50, 40 }));
}

TEST(Emf, LoadKeepsTheFileBytes)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir.path() / "a.emf", std::string("\x01\0\0\0metafile", 12));
    hx::Emf picture(dir.dir() + "a.emf");
    EXPECT_EQ(picture.size(), 12u);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(picture.bytes()), 12), std::string("\x01\0\0\0metafile", 12));
    EXPECT_EQ(picture.handle(), -1);

    EXPECT_EQ(picture.Load(dir.dir() + "none.emf"), hx::hx_CouldNotOpenFile);
    EXPECT_EQ(picture.size(), 0u);
    EXPECT_EQ(picture.handle(), 0);
    hx::test::writeFile(dir.path() / "empty.emf", "");
    EXPECT_EQ(picture.Load(dir.dir() + "empty.emf"), hx::NoError);
    EXPECT_EQ(picture.size(), 0u);
}

// The program's own pause picture stretched over the requested area at the origin.
TEST(Emf, DrawsThePausePictureScaledAtTheOrigin)
{
    hx::io::Path::mApplicationDirectory = HX_TEST_SOURCE_DIR "/../";
    hx::Bitmap expected(hx::Point {}, false);
    ASSERT_EQ(expected.LoadJPGFile(hx::io::Path::mApplicationDirectory + "assets/Pause.jpg"), hx::NoError);

    hx::Bitmap target(250, 150, false, 0x00123456u);
    target.SetOrigin(hx::Point { 10, 20 });
    hx::Emf picture;
    EXPECT_EQ(picture.BitBlt(target, hx::Point { 200, 100 }, hx::RelativeRectRegion {}, false, nullptr), hx::NoError);
    target.SetOrigin(hx::Point {});

    hx::Bitmap model(250, 150, false, 0x00123456u);
    hx::ScaleBitBlt(
        expected, model, hx::Rect { 0, 0, expected.m_width, expected.m_height }, hx::Rect { 10, 20, 210, 120 });
    EXPECT_EQ(bitmaptest::snapshot(target), bitmaptest::snapshot(model));
    EXPECT_EQ(target.getPixel(9, 20), 0x00123456u);
    EXPECT_EQ(target.getPixel(210, 119), 0x00123456u);
    EXPECT_EQ(target.getPixel(10, 20), expected.getPixel(0, 0));
    EXPECT_EQ(
        target.getPixel(209, 119), expected.getPixel(uint32_t(expected.m_width - 1), uint32_t(expected.m_height - 1)));
}

} // namespace
