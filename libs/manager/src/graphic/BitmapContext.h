// hx::BitmapContext: where a platform would attach a native drawing surface to every bitmap.
// This platform draws nothing natively: the context is an empty object that holds no surface,
// makes no platform call and never owns the pixel buffer. A bitmap owns its context.
//
// hx::ScaleBitBlt: nearest-pixel scaled copy between two bitmaps (stretches placeholder pictures).
#pragma once

#include "graphic/Rect.h"

namespace hx {

class Bitmap;

class BitmapContext {
public:
    virtual ~BitmapContext() = default;

    static BitmapContext* CreateBitmapContext(Bitmap* bitmap);
    // False: bitmaps allocate and free their own pixel buffers.
    static bool IsContextManagingPixelBuffer() { return false; }
};

namespace macosx {

class BitmapContext_macosx : public BitmapContext {
public:
    explicit BitmapContext_macosx(Bitmap*) { }
    ~BitmapContext_macosx() override = default;
};

} // namespace macosx

// Stretches sr of s over dr of d (pixel coordinates, no origin or clip); the result is opaque.
// Positions outside either bitmap are skipped. Locks s, then d.
void ScaleBitBlt(Bitmap const& s, Bitmap& d, Rect const& sr, Rect const& dr);

} // namespace hx
