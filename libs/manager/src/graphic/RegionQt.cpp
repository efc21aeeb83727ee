#include "graphic/Region.h"

#include <QRect>
#include <QRegion>

#include <cstdint>

namespace hx {

QRegion Region::asQRegion(Region const& r)
{
    Rectlist list;
    r.GetRegionData(list, true, true, 0);
    QRegion q;
    // Boxes arrive in band order, which QRegion appends without a merge pass.
    for (Rect const& rect : list)
        q += QRect(rect.left, rect.top, rect.Width(), rect.Height());
    return q;
}

Region Region::fromQRegion(QRegion const& q)
{
    Region r;
    for (QRect const& rect : q) {
        // A region read from a file may hold any corners: QRect's own width and height overflow
        // where the span does not fit an int, and a rectangle of ours holds 16-bit corners and
        // sizes, as an X11 screen's do. Beyond those it is no area of a screen.
        int64_t const width = int64_t(rect.right()) - rect.left() + 1;
        int64_t const height = int64_t(rect.bottom()) - rect.top() + 1;
        if (width > 0 && height > 0 && width <= UINT16_MAX && height <= UINT16_MAX && rect.left() >= INT16_MIN
            && rect.left() <= INT16_MAX && rect.top() >= INT16_MIN && rect.top() <= INT16_MAX)
            r.AddRect(rect.left(), rect.top(), int(width), int(height));
    }
    return r;
}

} // namespace hx
