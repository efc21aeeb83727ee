#include "graphic/Emf.h"

#include "FullLog.h"
#include "graphic/Assets.h"
#include "graphic/Bitmap.h"
#include "graphic/BitmapContext.h"
#include "graphic/RelativeRectRegion.h"
#include "io/File.h"
#include "mem/MemoryAtomList.h"

namespace hx {

namespace {

// Loaded once, on first use, and kept until the program ends.
Bitmap const& pausePicture()
{
    static SmartPtr<Bitmap> const picture(new Bitmap(assetFile("assets/Pause.jpg"), 1, 1, false));
    return *picture;
}

} // namespace

Emf::Emf(std::string const& path)
{
    Load(path);
}

Emf::~Emf()
{
    clear();
}

ErrorID Emf::Load(std::string const& path)
{
    clear();
    io::File file(path, "rb");
    if (!file.isOpen())
        return hx_CouldNotOpenFile;
    long const length = file.Length();
    if (length < 0 || uint64_t(length) > UINT32_MAX) {
        HX_LOG(LogError) << "metafile \"" << path << "\" of unusable length " << length << std::endl;
        return sl_DataContentError;
    }
    uint32_t const n = uint32_t(length);
    if (n != 0)
        mBytes.reset(new uint8_t[n]);
    if (file.Read(mBytes.get(), n) != n) {
        clear();
        return sl_DataContentError;
    }
    mSize = n;
    mHandle = SetEnhMetaFileBits(n, mBytes.get());
    return mHandle == 0 ? getLastError() : NoError;
}

ErrorID Emf::BitBlt(
    Bitmap& target, Point const& size, RelativeRectRegion const&, bool, configuration::PropertyStoreInterface const*)
{
    Bitmap const& pause = pausePicture();
    if (pause.m_pixels == nullptr)
        return NoError;
    Point const o = target.GetOrigin();
    ScaleBitBlt(pause, target, Rect { 0, 0, pause.m_width, pause.m_height },
        Rect { o.x, o.y, Point::wrap(int64_t(o.x) + size.x), Point::wrap(int64_t(o.y) + size.y) });
    return NoError;
}

void Emf::clear()
{
    mHandle = 0;
    mBytes.reset();
    mSize = 0;
}

void Emf::serialize(mem::MemoryAtomList& list) const
{
    uint8_t const count[4] = { uint8_t(mSize), uint8_t(mSize >> 8), uint8_t(mSize >> 16), uint8_t(mSize >> 24) };
    list.push_back(count, 4);
    if (mSize != 0)
        list.push_back(mBytes.get(), mSize);
}

ErrorID Emf::deserialize(mem::MemoryAtomList& list)
{
    uint8_t count[4];
    if (!list.copy_front(count, 4)) {
        HX_LOG(LogError) << "metafile without its byte count" << std::endl;
        return sl_DataContentError;
    }
    uint32_t const n
        = uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24;
    if (list.size() - 4 < n) {
        HX_LOG(LogError) << "metafile of " << n << " bytes, message holds " << list.size() - 4 << std::endl;
        return sl_DataContentError;
    }
    list.pop_front(4);
    clear();
    if (n != 0) {
        mBytes.reset(new uint8_t[n]);
        list.pop_front(mBytes.get(), n);
    }
    mSize = n;
    mHandle = SetEnhMetaFileBits(n, mBytes.get());
    return NoError;
}

intptr_t Emf::SetEnhMetaFileBits(unsigned long, void*)
{
    return -1;
}

Rect Emf::GetAbsolutePlacement(Point const&, Point const&, RelativeRectRegion const&, bool) const
{
    return Rect {};
}

} // namespace hx
