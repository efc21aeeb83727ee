// hx::RelativeRectRegion: a rectangle given relative to a box that is known only later (a window's
// content placement): a top-left and a bottom-right corner, each an hx::RelativeCorner. A plain value.
#pragma once

#include "graphic/Rect.h"

namespace hx {

struct RelativeRectRegion {
    RelativeCorner mTopLeft;
    RelativeCorner mBottomRight;

    // From the top-left point to the bottom-right point (right and bottom exclusive).
    Rect Absolute(Rect const& box) const
    {
        Point const a = mTopLeft.Absolute(box);
        Point const b = mBottomRight.Absolute(box);
        return Rect { a.x, a.y, b.x, b.y };
    }
};

} // namespace hx
