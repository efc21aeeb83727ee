#include "io/Icon.h"
#include "graphic/Bitmap.h"
#include "io/Path.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using hx::Bitmap;
using hx::Point;
using hx::io::Icon;

// The standard icon is made from the program's assets, here the tree's own.
void useTreeAssets()
{
    hx::io::Path::mApplicationDirectory = HX_TEST_SOURCE_DIR "/../";
}

bool cachedUnder(std::string const& name, int index, Icon const* icon)
{
    hx::threading::ScopedLock lock(Icon::mCachedIconTypes);
    auto const entry = Icon::mCachedIconTypes.find({ name, index });
    return entry != Icon::mCachedIconTypes.end() && entry->second == icon;
}

bool cachedByCrc(Icon const* icon)
{
    hx::threading::ScopedLock lock(Icon::mCachedIconCrc);
    return Icon::mCachedIconCrc.count(const_cast<Icon*>(icon)) != 0;
}

TEST(Icon, OneStandardIconServesEveryFileWhileHeld)
{
    useTreeAssets();
    SmartPtr<Icon> const a = Icon::Create(std::string("/etc/hosts"));
    SmartPtr<Icon> const b = Icon::Create(hx::io::Path("/usr/bin/env", true));
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->name, "standard");
    EXPECT_EQ(a->index, 0);
    EXPECT_TRUE(cachedUnder("standard", 0, a.get()));
    EXPECT_TRUE(cachedByCrc(a.get()));
    EXPECT_EQ(Icon::Find("standard", 0).get(), a.get());
    EXPECT_FALSE(Icon::Find("standard", 1));

    hx::io::Path path("/etc/passwd", true);
    SmartPtr<Icon> const viaPath = path.GetIcon();
    EXPECT_EQ(viaPath.get(), a.get());
    EXPECT_EQ(path.mIcon.get(), a.get());
}

TEST(Icon, ImagesHoldTheAssetPixelsBySize)
{
    useTreeAssets();
    SmartPtr<Icon> const icon = Icon::Create(std::string("x.txt"));
    ASSERT_EQ(icon->images.size(), 2u);
    EXPECT_EQ(icon->GetIconSize(0), (Point { 16, 16 }));
    EXPECT_EQ(icon->GetIconSize(1), (Point { 32, 32 }));
    ASSERT_EQ(icon->GetIconBmp(1).size(), 32u * 32u * 4u);
    ASSERT_EQ(icon->GetIconBmp(0).size(), 16u * 16u * 4u);

    Bitmap asset(hx::io::Path::mApplicationDirectory + "assets/StandardFileIcon32x32.bmp", 1, 1, false);
    ASSERT_NE(asset.m_pixels, nullptr);
    std::vector<uint32_t> pixels(32 * 32);
    icon->GetIconBmp(1).copy(pixels.data());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(pixels[size_t(y * 32 + x)], asset.getPixel(x, y)) << x << "," << y;
    EXPECT_EQ(icon->crc, int16_t(icon->GetIconBmp(1).crc16()));
}

TEST(Icon, CachesLetGoWithTheLastHolder)
{
    useTreeAssets();
    uint32_t serial = 0;
    Icon const* address = nullptr;
    {
        SmartPtr<Icon> const icon = Icon::Create(std::string("y"));
        serial = icon->getSerialNumber();
        address = icon.get();
    }
    EXPECT_FALSE(Icon::Find("standard", 0));
    EXPECT_FALSE(cachedUnder("standard", 0, address));
    {
        hx::threading::ScopedLock lock(Icon::mCachedIconCrc);
        EXPECT_TRUE(Icon::mCachedIconCrc.empty());
    }
    SmartPtr<Icon> const again = Icon::Create(std::string("y"));
    EXPECT_NE(again->getSerialNumber(), serial);
}

TEST(Icon, InsertKeepsTheFirstIconOfAKeyOrCrc)
{
    useTreeAssets();
    SmartPtr<Icon> const first = Icon::Create(std::string("z"));
    SmartPtr<Icon> second(new Icon());
    second->name = "standard";
    second->crc = first->crc + 1;
    EXPECT_FALSE(Icon::Insert(second));
    SmartPtr<Icon> sameCrc(new Icon());
    sameCrc->name = "other";
    sameCrc->crc = first->crc;
    EXPECT_FALSE(Icon::Insert(sameCrc));
    EXPECT_TRUE(cachedUnder("standard", 0, first.get()));
    EXPECT_TRUE(cachedByCrc(first.get()));
    second = nullptr; // its destructor must not remove the first one's entries
    sameCrc = nullptr;
    EXPECT_TRUE(cachedUnder("standard", 0, first.get()));
    EXPECT_TRUE(cachedByCrc(first.get()));

    SmartPtr<Icon> other(new Icon());
    other->name = "other";
    other->crc = first->crc + 7;
    EXPECT_TRUE(Icon::Insert(other));
    EXPECT_EQ(Icon::Find("other", 0).get(), other.get());
}

TEST(Icon, ProgramsByProcessId)
{
    useTreeAssets();
    SmartPtr<Icon> const mine = Icon::Create(long(getpid()));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->name, "standard");
    EXPECT_FALSE(Icon::Create(long(999999999)));
}

TEST(Icon, BitmapsFallBackToTheRequestedSize)
{
    SmartPtr<Bitmap> const missing = hx::io::CreateBitmap("no/such/file.bmp", Point { 32, 32 });
    ASSERT_TRUE(missing);
    EXPECT_EQ((Point { missing->m_width, missing->m_height }), (Point { 32, 32 }));
    ASSERT_NE(missing->m_pixels, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(missing->getPixel(x, y), hx::RGBQUAD::BLACK_C) << x << "," << y;
    SmartPtr<Bitmap> const present
        = hx::io::CreateBitmap(HX_TEST_SOURCE_DIR "/../assets/StandardFileIcon16x16.bmp", Point { 99, 99 });
    EXPECT_EQ((Point { present->m_width, present->m_height }), (Point { 16, 16 }));
}

} // namespace
