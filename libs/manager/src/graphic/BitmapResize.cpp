/*
 * Cuts copy rectangles to the parts that exist on both sides, and replaces bitmaps by larger or
 * smaller ones that keep the old content. The clip overloads build on each other: each wider one
 * shifts its bounds to a zero origin, calls the next and shifts the result back. Both resize
 * functions choose a new size by their own rule and leave the copying to a common helper. Sums are
 * made in 64 bits and wrapped to 32 at the end.
 */
#include "graphic/BitmapResize.h"

#include "graphic/Bitmap.h"

#include <algorithm>

namespace hx::graphic {

namespace {

Point resizeExtent(Rect const& r)
{
    return Point { r.Width(), r.Height() };
}

Point resizeExtent(SmartPtr<Bitmap> const& bitmap)
{
    // A null pointer and an empty bitmap both count as 0 x 0, so the resize functions need no case
    // of their own for them.
    if (!bitmap || bitmap->pitch() == 0)
        return Point {};
    return Point { bitmap->m_width, bitmap->m_height };
}

Rect offsetBy(Rect const& r, int64_t dx, int64_t dy)
{
    return Rect { Point::wrap(r.left + dx), Point::wrap(r.top + dy), Point::wrap(r.right + dx),
        Point::wrap(r.bottom + dy) };
}

SmartPtr<Bitmap> resized(SmartPtr<Bitmap> const& bitmap, Point cur, Point size)
{
    // An unchanged size returns the same bitmap, not a copy. A null pointer gets a new bitmap even
    // for size 0 x 0.
    if (bitmap && size == cur)
        return bitmap;
    SmartPtr<Bitmap> result(new Bitmap(size, bitmap ? bitmap->m_hasAlpha : true));
    if (bitmap)
        result->BitBltCopy(Point {}, *bitmap, Rect { 0, 0, cur.x, cur.y });
    return result;
}

int32_t plus(int64_t v, unsigned extra)
{
    return Point::wrap(v + extra);
}

} // namespace

void clip(Rect& dst, Point const& dstSize, Point const& dstPos, Rect& src, Point const& srcSize, Rect const& srcRect)
{
    int64_t const dx = int64_t(dstPos.x) - srcRect.left;
    int64_t const dy = int64_t(dstPos.y) - srcRect.top;
    // Example for x: target width 10, position -2, source width 8, srcRect from 1 to 8. dx is -3,
    // left is max(3, 0, 1) = 3 and right is 8, so source 3 to 8 lands on 0 to 5.
    int64_t const left = std::max({ -dx, int64_t(0), int64_t(srcRect.left) });
    int64_t const top = std::max({ -dy, int64_t(0), int64_t(srcRect.top) });
    int64_t right = std::min(int64_t(dstSize.x) - dx, int64_t(srcSize.x));
    // The outer max keeps right from falling below left, so without overlap the width is 0, never
    // negative.
    right = std::max(std::min(std::max(right, std::max(-dx, int64_t(0))), int64_t(srcRect.right)), left);
    int64_t bottom = std::min(int64_t(dstSize.y) - dy, int64_t(srcSize.y));
    bottom = std::max(std::min(std::max(bottom, std::max(-dy, int64_t(0))), int64_t(srcRect.bottom)), top);
    src = Rect { Point::wrap(left), Point::wrap(top), Point::wrap(right), Point::wrap(bottom) };
    dst = Rect { Point::wrap(left + dx), Point::wrap(top + dy), Point::wrap(right + dx), Point::wrap(bottom + dy) };
}

void clip(Rect& dst, Point const& dstSize, Point const& dstPos, Rect& src, Rect const& srcBounds, Rect const& srcRect)
{
    clip(dst, dstSize, dstPos, src, resizeExtent(srcBounds),
        offsetBy(srcRect, -int64_t(srcBounds.left), -int64_t(srcBounds.top)));
    src = offsetBy(src, srcBounds.left, srcBounds.top);
}

void clip(Rect& dst, Rect const& dstBounds, Point const& dstPos, Rect& src, Rect const& srcBounds, Rect const& srcRect)
{
    clip(dst, resizeExtent(dstBounds), dstPos, src, srcBounds, srcRect);
    // dstPos counts from the corner of dstBounds, so only the result needs shifting.
    dst = offsetBy(dst, dstBounds.left, dstBounds.top);
}

// Reaching the current size in one direction resizes both: 100 x 100 asked for 120 x 50 with extra
// 16 becomes 136 x 66. Shrinking goes to the exact size, without the extra.
SmartPtr<Bitmap> lazy_resize(SmartPtr<Bitmap> const& bitmap, Point const& size, unsigned extra)
{
    Point const cur = resizeExtent(bitmap);
    Point const grown { plus(size.x, extra), plus(size.y, extra) };
    Point next = cur;
    if (cur.x <= size.x || cur.y <= size.y)
        next = grown;
    else if (grown < cur)
        next = size;
    return resized(bitmap, cur, next);
}

SmartPtr<Bitmap> union_resize(SmartPtr<Bitmap> const& bitmap, Point const& size, unsigned extra)
{
    Point const cur = resizeExtent(bitmap);
    Point next = cur;
    // Unlike lazy_resize, this keeps the larger extent of each direction: the same request gives
    // 136 x 116.
    if (size.x >= cur.x || size.y >= cur.y)
        next = Point { plus(std::max(cur.x, size.x), extra), plus(std::max(cur.y, size.y), extra) };
    return resized(bitmap, cur, next);
}

} // namespace hx::graphic
