#include "graphic/Emf.h"
#include "graphic/RelativeRectRegion.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(hx::mem::MemoryAtomList const& list)
{
    Bytes bytes(list.size());
    list.copy(bytes.data());
    return bytes;
}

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

} // namespace
