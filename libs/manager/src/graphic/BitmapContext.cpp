#include "graphic/BitmapContext.h"

#include "graphic/Bitmap.h"

namespace hx {

BitmapContext* BitmapContext::CreateBitmapContext(Bitmap* bitmap)
{
    return new macosx::BitmapContext_macosx(bitmap);
}

void ScaleBitBlt(Bitmap const& s, Bitmap& d, Rect const& sr, Rect const& dr)
{
    threading::ScopedLock sourceLock(s);
    threading::ScopedLock destinationLock(d);

    // Steps and positions in single precision, advanced by addition: the sampled pixels
    // depend on exactly this rounding.
    float const stepY = float(sr.Height()) / float(dr.Height());
    float const stepX = float(sr.Width()) / float(dr.Width());
    int const sw = s.pitch() ? s.m_width : 0;
    int const sh = s.pitch() ? s.m_height : 0;
    int const dw = d.pitch() ? d.m_width : 0;
    int const dh = d.pitch() ? d.m_height : 0;

    float sy = float(sr.top);
    for (int64_t j = dr.top; j < dr.bottom; ++j, sy += stepY) {
        if (!(sy >= 0.0f && sy < float(sh)) || j < 0 || j >= dh)
            continue;
        uint32_t const* srcRow = s.row(int(sy));
        uint32_t* dstRow = d.row(int(j));
        float sx = float(sr.left);
        for (int64_t k = dr.left; k < dr.right; ++k, sx += stepX) {
            if (sx >= 0.0f && sx < float(sw) && k >= 0 && k < dw)
                dstRow[k] = srcRow[int(sx)] & 0x00FFFFFFu;
        }
    }
}

} // namespace hx
