#include "io/Icon.h"

#include "graphic/Assets.h"
#include "graphic/Bitmap.h"
#include "io/Path.h"
#include "threading/ProcessTools.h"

#include <iterator>

namespace hx::io {

threading::CreateLockableType<Icon::TypeCache> Icon::mCachedIconTypes;
threading::CreateLockableType<Icon::CrcCache> Icon::mCachedIconCrc;

namespace {

char const* const cStandardName = "standard";

struct StandardBitmaps {
    SmartPtr<Bitmap> bitmap32x32 = CreateBitmap(assetFile("assets/StandardFileIcon32x32.bmp"), Point { 32, 32 });
    SmartPtr<Bitmap> bitmap16x16 = CreateBitmap(assetFile("assets/StandardFileIcon16x16.bmp"), Point { 16, 16 });
};

// The pixels of the bitmap's top-left size.x x size.y rectangle.
mem::MemoryAtomList rawPixels(Bitmap const& bitmap, Point size)
{
    mem::MemoryAtomList buffer;
    bitmap.BitBlt(buffer, Rect { 0, 0, size.x, size.y });
    return buffer;
}

// Removes the icon's CRC entry when the entry is this icon's and not another's of the same CRC.
// The caller holds the CRC cache's lock.
void forgetCrc(Icon* icon)
{
    auto const entry = Icon::mCachedIconCrc.find(icon);
    if (entry != Icon::mCachedIconCrc.end() && *entry == icon)
        Icon::mCachedIconCrc.erase(entry);
}

} // namespace

SmartPtr<Bitmap> CreateBitmap(std::string const& fileName, Point size)
{
    SmartPtr<Bitmap> bitmap(new Bitmap(fileName, 1, 1, false));
    if (bitmap->m_pixels == nullptr)
        bitmap = new Bitmap(size.x, size.y, false, unsigned(RGBQUAD::BLACK_C));
    return bitmap;
}

Icon::~Icon()
{
    threading::ScopedLock types(mCachedIconTypes);
    threading::ScopedLock crcs(mCachedIconCrc);
    auto const entry = mCachedIconTypes.find({ name, index });
    if (entry != mCachedIconTypes.end() && entry->second == this)
        mCachedIconTypes.erase(entry);
    forgetCrc(this);
}

SmartPtr<Icon> Icon::Create(Path const&)
{
    if (SmartPtr<Icon> cached = Find(cStandardName, 0))
        return cached;
    SmartPtr<Icon> icon(new Icon());
    icon->name = cStandardName;
    static StandardBitmaps const standard;
    icon->images[Point { 32, 32 }] = rawPixels(*standard.bitmap32x32, Point { 32, 32 });
    icon->images[Point { 16, 16 }] = rawPixels(*standard.bitmap16x16, Point { 16, 16 });
    icon->crc = int16_t(icon->images[Point { 32, 32 }].crc16());
    Insert(icon);
    return icon;
}

SmartPtr<Icon> Icon::Create(std::string const& path)
{
    return Create(Path(path, true));
}

SmartPtr<Icon> Icon::Create(long processId)
{
    std::setex<threading::ProcessInfo> list;
    threading::GetProcessList(list, processId);
    if (list.empty())
        return SmartPtr<Icon>();
    return Create(Path(list.begin()->mFileName, true));
}

Point const& Icon::GetIconSize(int i) const
{
    return std::next(images.begin(), i)->first;
}

mem::MemoryAtomList const& Icon::GetIconBmp(int i) const
{
    return std::next(images.begin(), i)->second;
}

SmartPtr<Icon> Icon::Find(std::string const& nameIn, int indexIn)
{
    threading::ScopedLock types(mCachedIconTypes);
    auto const entry = mCachedIconTypes.find({ nameIn, indexIn });
    if (entry == mCachedIconTypes.end())
        return SmartPtr<Icon>();
    // The lock keeps the icon's storage: its destructor waits for it to leave the caches.
    Icon* const icon = entry->second;
    SmartPtr<Icon> found = SmartPtr<Icon>::tryFrom(icon);
    if (!found) {
        // Its last holder has let go and its destructor waits for this lock: the entries go now,
        // so that a new icon can take the key.
        threading::ScopedLock crcs(mCachedIconCrc);
        mCachedIconTypes.erase(entry);
        forgetCrc(icon);
    }
    return found;
}

bool Icon::Insert(SmartPtr<Icon>& icon)
{
    threading::ScopedLock types(mCachedIconTypes);
    threading::ScopedLock crcs(mCachedIconCrc);
    std::pair<std::string, int> const key { icon->name, icon->index };
    if (mCachedIconTypes.count(key) != 0 || mCachedIconCrc.count(icon.get()) != 0)
        return false;
    mCachedIconTypes[key] = icon.get();
    mCachedIconCrc.insert(icon.get());
    return true;
}

SmartPtr<Icon> Path::GetIcon()
{
    if (!mIcon)
        mIcon = Icon::Create(*this);
    return mIcon;
}

} // namespace hx::io
