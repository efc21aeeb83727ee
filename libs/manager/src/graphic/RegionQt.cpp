#include "graphic/Region.h"

#include <QRect>
#include <QRegion>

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
        if (rect.width() > 0 && rect.height() > 0)
            r.AddRect(rect.left(), rect.top(), rect.width(), rect.height());
    }
    return r;
}

} // namespace hx
