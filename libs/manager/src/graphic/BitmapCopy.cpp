// Copies between bitmaps and the operations that make or change the transparency byte.
#include "FullLog.h"
#include "graphic/Bitmap.h"
#include "graphic/BitmapPixels.h"
#include "graphic/BitmapResize.h"
#include "mem/MemoryAtomList.h"

namespace hx {

namespace {

// Calls fn for the boxes of (r moved by shift) within clip; an empty clip limits nothing.
template <class Fn> void forEachClipped(Region const& r, Point shift, Region const& clip, Fn&& fn)
{
    int const clipRects = clip.NumRects();
    if (clipRects <= 1) {
        Rect const c = clip.GetRgnBox();
        pixels::forEachBox(r, [&](Rect const& box) {
            Rect const t = pixels::moved(box, shift);
            fn(clipRects == 0 ? t : t.Intersect(c));
        });
        return;
    }
    Region placed(r);
    placed.OffsetRgn(shift);
    placed.AssignIntersect(clip);
    pixels::forEachBox(placed, fn);
}

// Where the placement puts r's bounding box: its top-left lands at p + origin.
Point placementOffset(Point origin, Point p, Region const& r)
{
    Rect const box = r.GetRgnBox();
    return origin + p - Point { box.left, box.top };
}

bool validShift(int shift)
{
    return shift == 0 || shift == 8 || shift == 16 || shift == 24;
}

} // namespace

void Bitmap::BitBlt(Point const& p, Bitmap const& src, Region const& r, bool alphaIsOpacity)
{
    threading::ScopedLock lock(*this);
    if (m_pixels == nullptr || src.m_pixels == nullptr)
        return;
    Point const offset = placementOffset(GetOrigin(), p, r);
    // Destination pixels whose source pixel exists.
    Rect const limit = pixels::movedWithin(src.bounds(), offset, bounds());
    bool const blend = src.m_hasAlpha;
    forEachClipped(r, offset, GetClipping(), [&](Rect const& placed) {
        Rect const t = placed.Intersect(limit);
        size_t const n = size_t(t.Width());
        for (int y = t.top; y < t.bottom; ++y) {
            uint32_t const* s = pixels::sourcePixel(src, t.left, y, offset);
            if (blend)
                pixels::blendPixelsRow(row(y) + t.left, s, n, alphaIsOpacity);
            else
                pixels::copyRow(row(y) + t.left, s, n);
        }
    });
}

void Bitmap::BitBlt(Point const& p, Bitmap const& src, Region const& r, int dstShift, int srcShift)
{
    threading::ScopedLock lock(*this);
    if (!validShift(dstShift) || !validShift(srcShift) || dstShift < srcShift) {
        HX_LOG(LogError) << "channel transfer refused: shifts " << dstShift << ", " << srcShift << std::endl;
        return;
    }
    if (m_pixels == nullptr || src.m_pixels == nullptr)
        return;
    Point const offset = placementOffset(GetOrigin(), p, r);
    uint32_t const keep = ~(0xFFu << dstShift);
    uint32_t const take = 0xFFu << srcShift;
    int const shift = dstShift - srcShift;
    forEachClipped(r, Point {}, GetClipping(), [&](Rect const& sourceRect) {
        Rect const t = pixels::movedWithin(sourceRect.Intersect(src.bounds()), offset, bounds());
        for (int y = t.top; y < t.bottom; ++y) {
            uint32_t const* s = pixels::sourcePixel(src, t.left, y, offset);
            uint32_t* d = row(y) + t.left;
            for (int i = 0, n = t.Width(); i < n; ++i)
                d[i] = (d[i] & keep) | ((s[i] & take) << shift);
        }
    });
}

void Bitmap::BitBltAlpha(Point const& p, Bitmap const& src, Rect const& rc)
{
    threading::ScopedLock lock(*this);
    threading::ScopedLock sourceLock(src);
    if (m_pixels == nullptr || src.m_pixels == nullptr)
        return;
    Rect const t = pixels::movedWithin(rc.Intersect(src.bounds()), p, bounds());
    for (int y = t.top; y < t.bottom; ++y) {
        uint32_t const* s = pixels::sourcePixel(src, t.left, y, p);
        pixels::blendPixelsRow(row(y) + t.left, s, size_t(t.Width()), false);
    }
}

void Bitmap::BitBltCopy(Point const& p, Bitmap const& src, Rect const& rc)
{
    threading::ScopedLock lock(*this);
    if (m_pixels == nullptr || src.m_pixels == nullptr)
        return;
    Rect dst;
    Rect from;
    graphic::clip(dst, Point { m_width, m_height }, GetOrigin() + p, from, Point { src.m_width, src.m_height }, rc);
    // Wrapped extreme positions could give rectangles outside a bitmap: such a copy is skipped.
    if (dst.IsEmpty() || dst.Intersect(bounds()) != dst || from.Intersect(src.bounds()) != from)
        return;
    for (int y = 0, h = dst.Height(); y < h; ++y)
        pixels::copyRow(row(dst.top + y) + dst.left, src.row(from.top + y) + from.left, size_t(dst.Width()));
}

void CopyRectUnchecked(
    unsigned int* dst, unsigned int* src, unsigned int dstPitch, unsigned int srcPitch, Rect const& rc)
{
    size_t const n = size_t(rc.Width());
    for (int64_t y = rc.top; y < rc.bottom; ++y)
        pixels::copyRow(dst + rc.left + size_t(y) * dstPitch, src + rc.left + size_t(y) * srcPitch, n);
}

void Bitmap::BitBltCopyRegionEx(Point const& p, Bitmap const& src, Region const& r)
{
    threading::ScopedLock lock(*this);
    if (m_pixels == nullptr || src.m_pixels == nullptr)
        return;
    Rect const sourceLimit = pixels::movedWithin(bounds(), Point {} - p, src.bounds());
    pixels::forEachBox(r, [&](Rect const& box) {
        Rect const s = box.Intersect(sourceLimit);
        for (int y = s.top; y < s.bottom; ++y)
            pixels::copyRow(
                row(int(int64_t(y) + p.y)) + (int64_t(s.left) + p.x), src.row(y) + s.left, size_t(s.Width()));
    });
}

namespace {

// The rectangle's size in bytes when it lies inside the bitmap; -1 otherwise.
int64_t rawBytes(Bitmap const& b, Rect const& rc)
{
    if (rc.IsEmpty())
        return 0;
    if (rc.Intersect(b.bounds()) != rc)
        return -1;
    return int64_t(rc.Width()) * rc.Height() * 4;
}

} // namespace

ErrorID Bitmap::BitBlt(Rect const& rc, mem::MemoryAtomList& list)
{
    threading::ScopedLock lock(*this);
    int64_t const bytes = rawBytes(*this, rc);
    if (bytes < 0) {
        HX_LOG(LogError) << "pixel rectangle outside the bitmap: " << rc << std::endl;
        return hx_WrongParameter;
    }
    if (bytes > list.size()) {
        HX_LOG(LogError) << "pixel rectangle needs " << bytes << " bytes, buffer holds " << list.size() << std::endl;
        return sl_DataContentError;
    }
    uint32_t const rowBytes = uint32_t(rc.Width()) * 4;
    for (int y = rc.top; y < rc.bottom; ++y)
        list.pop_front(row(y) + rc.left, rowBytes);
    return NoError;
}

ErrorID Bitmap::BitBlt(mem::MemoryAtomList& list, Rect const& rc) const
{
    threading::ScopedLock lock(*this);
    if (rawBytes(*this, rc) < 0) {
        HX_LOG(LogError) << "pixel rectangle outside the bitmap: " << rc << std::endl;
        return hx_WrongParameter;
    }
    uint32_t const rowBytes = uint32_t(rc.Width()) * 4;
    for (int y = rc.top; y < rc.bottom && !rc.IsEmpty(); ++y) {
        if (!list.push_back(row(y) + rc.left, rowBytes))
            return hx_OutOfRessource;
    }
    return NoError;
}

void Bitmap::ExtractAlpha(Point const& p, Bitmap const& src, Region const& r)
{
    threading::ScopedLock lock(*this);
    if (m_pixels == nullptr || src.m_pixels == nullptr)
        return;
    Point const offset = placementOffset(GetOrigin(), p, r);
    forEachClipped(r, Point {}, GetClipping(), [&](Rect const& sourceRect) {
        Rect const t = pixels::movedWithin(sourceRect.Intersect(src.bounds()), offset, bounds());
        for (int y = t.top; y < t.bottom; ++y) {
            uint32_t const* s = pixels::sourcePixel(src, t.left, y, offset);
            uint32_t* d = row(y) + t.left;
            for (int i = 0, n = t.Width(); i < n; ++i) {
                uint32_t const onBlack = s[i];
                uint32_t const c = (((d[i] >> 8) & 0xFF) - ((onBlack >> 8) & 0xFF)) & 0xFF;
                if (c == 255) {
                    d[i] = RGBQUAD::TRANSPARENT_C;
                } else if (c == 0) {
                    d[i] = onBlack & 0x00FFFFFFu;
                } else {
                    uint32_t value = c << 24;
                    for (int shift = 0; shift <= 16; shift += 8)
                        value |= ((((onBlack >> shift) & 0xFF) * 255 / (255 - c)) & 0xFF) << shift;
                    d[i] = value;
                }
            }
        }
    });
}

void Bitmap::AddAlphaChannel(Region const& r, unsigned int lo, unsigned int hi)
{
    threading::ScopedLock lock(*this);
    if (m_pixels != nullptr) {
        Rect const box = r.GetRgnBox();
        Point const offset = GetOrigin() + Point { box.left, box.top };
        auto inRange = [lo, hi](uint32_t v) {
            for (int shift = 0; shift <= 24; shift += 8) {
                uint32_t const b = (v >> shift) & 0xFF;
                if (b < ((lo >> shift) & 0xFF) || b > ((hi >> shift) & 0xFF))
                    return false;
            }
            return true;
        };
        auto brightness = [](uint32_t v) { return int((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)); };
        int const base = brightness(lo);
        forEachClipped(r, Point {}, GetClipping(), [&](Rect const& rect) {
            Rect const t = pixels::movedWithin(rect, offset, bounds());
            for (int y = t.top; y < t.bottom; ++y) {
                uint32_t* d = row(y) + t.left;
                for (int i = 0, n = t.Width(); i < n; ++i) {
                    if (!inRange(d[i]))
                        continue;
                    int const k = brightness(d[i]) - base;
                    d[i] = (k >= 1 && k <= 255) ? uint32_t(255 - k) << 24 : RGBQUAD::TRANSPARENT_C;
                }
            }
        });
    }
    m_hasAlpha = true;
}

} // namespace hx
