// Row and rectangle helpers shared by the bitmap operations: walking a region's boxes without
// allocating, moving rectangles without overflow, and the per-row fill, blend and copy loops.
// Internal to the graphic folder; no locks, no checks beyond what each function states.
#pragma once

#include "graphic/Bitmap.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hx::pixels {

inline Rect moved(Rect const& r, Point d)
{
    if (r.IsEmpty())
        return Rect {};
    return Rect { Point::wrap(int64_t(r.left) + d.x), Point::wrap(int64_t(r.top) + d.y),
        Point::wrap(int64_t(r.right) + d.x), Point::wrap(int64_t(r.bottom) + d.y) };
}

// r moved by d, limited to limit, computed wide so that no part wraps into the limit.
inline Rect movedWithin(Rect const& r, Point d, Rect const& limit)
{
    if (r.IsEmpty())
        return Rect {};
    int64_t const left = std::max<int64_t>(int64_t(r.left) + d.x, limit.left);
    int64_t const top = std::max<int64_t>(int64_t(r.top) + d.y, limit.top);
    int64_t const right = std::min<int64_t>(int64_t(r.right) + d.x, limit.right);
    int64_t const bottom = std::min<int64_t>(int64_t(r.bottom) + d.y, limit.bottom);
    if (left >= right || top >= bottom)
        return Rect {};
    return Rect { int32_t(left), int32_t(top), int32_t(right), int32_t(bottom) };
}

// The region's boxes in band order: top to bottom, left to right within a band.
template <class Fn> void forEachBox(Region const& region, Fn&& fn)
{
    _ZRegion const* z = region.engineRegion();
    for (int64_t i = 0; i < z->count; ++i) {
        Box const& b = z->boxes[i];
        fn(Rect { b.x1, b.y1, b.x2, b.y2 });
    }
}

inline void fill(uint32_t* p, size_t n, uint32_t value)
{
    if ((value & 0xFF) * 0x01010101u == value) {
        std::memset(p, int(value & 0xFF), n * 4);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        p[i] = value;
}

// (a x wa + b x wb) >> 8 per colour channel with wa + wb = 255, the top byte 0. Red and blue
// share one multiplication: each 16-bit lane holds at most 255 x 255, so nothing carries over.
inline uint32_t mix(uint32_t a, uint32_t wa, uint32_t b, uint32_t wb)
{
    uint32_t const rb = (((a & 0xFF00FFu) * wa + (b & 0xFF00FFu) * wb) >> 8) & 0xFF00FFu;
    uint32_t const g = (((a & 0xFF00u) * wa + (b & 0xFF00u) * wb) >> 8) & 0xFF00u;
    return rb | g;
}

// Each colour channel becomes (pixel x t + colour x (255 - t)) >> 8; the top byte 0.
inline void blendRow(uint32_t* p, size_t n, unsigned t, uint32_t color)
{
    for (size_t i = 0; i < n; ++i)
        p[i] = mix(p[i], t, color, 255 - t);
}

// Each colour channel becomes (d x dWeight + s x (255 - dWeight)) >> 8 with dWeight the source
// pixel's top byte (sourceTopIsOpacity false) or 255 minus it (true); the top byte 0.
inline void blendPixelsRow(uint32_t* d, uint32_t const* s, size_t n, bool sourceTopIsOpacity)
{
    uint32_t const flip = sourceTopIsOpacity ? 255 : 0;
    for (size_t i = 0; i < n; ++i) {
        uint32_t const dw = (s[i] >> 24) ^ flip;
        d[i] = mix(d[i], dw, s[i], 255 - dw);
    }
}

// The pixel of `from` that lands on (x, y) when from's pixels are moved by d; the caller keeps
// (x, y) - d inside `from`.
inline uint32_t const* sourcePixel(Bitmap const& from, int x, int y, Point d)
{
    return from.row(int(int64_t(y) - d.y)) + (int64_t(x) - d.x);
}

// memmove: source and destination may be rows of the same bitmap.
inline void copyRow(uint32_t* d, uint32_t const* s, size_t n)
{
    std::memmove(d, s, n * 4);
}

} // namespace hx::pixels
