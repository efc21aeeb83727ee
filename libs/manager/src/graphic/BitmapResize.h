// hx::graphic: geometry around bitmap copies. clip finds, for copying a source rectangle of one
// bitmap to a position in another, the part that lies inside both; lazy_resize and union_resize
// hand back a bitmap that fits a requested size, carrying the old content over when they must
// make a new one. Plain functions; the resize functions read the old bitmap without its lock.
#pragma once

#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"

namespace hx {
class Bitmap;
}

namespace hx::graphic {

// Copying srcRect of a srcSize bitmap to dstPos of a dstSize bitmap: src receives the part of
// srcRect inside both bitmaps (in source coordinates), dst the same part where it lands. When
// nothing is left both are empty but keep their clamped corner.
void clip(Rect& dst, Point const& dstSize, Point const& dstPos, Rect& src, Point const& srcSize, Rect const& srcRect);
// The source area as a rectangle; srcRect and src in its coordinates.
void clip(Rect& dst, Point const& dstSize, Point const& dstPos, Rect& src, Rect const& srcBounds, Rect const& srcRect);
// Both areas as rectangles; dstPos relative to dstBounds' corner, dst in dstBounds' coordinates.
void clip(Rect& dst, Rect const& dstBounds, Point const& dstPos, Rect& src, Rect const& srcBounds, Rect const& srcRect);

// The same bitmap when it fits, else a new one of size (+ extra when growing) with the old
// content at (0, 0); shrinks only when even size + extra is smaller.
SmartPtr<Bitmap> lazy_resize(SmartPtr<Bitmap> const& bitmap, Point const& size, unsigned extra);
// As lazy_resize, but grows to the union of both sizes + extra and never shrinks.
SmartPtr<Bitmap> union_resize(SmartPtr<Bitmap> const& bitmap, Point const& size, unsigned extra);

} // namespace hx::graphic
