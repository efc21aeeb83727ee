// Cutting a region into rectangle lists to transfer, trading rectangles against pixels.
#include "graphic/Region.h"

#include "FullLog.h"

#include <algorithm>
#include <list>

namespace hx {

namespace {

Rect bounding(Rect const& a, Rect const& b)
{
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return Rect { std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom) };
}

uint64_t wideMergedArea(Rect const& r)
{
    return r.IsEmpty() ? 0 : uint64_t(uint32_t(r.right) - uint32_t(r.left)) * (uint32_t(r.bottom) - uint32_t(r.top));
}

} // namespace

void Region::MinimizeRectCosts(int pixelCost, int rectCost, Rectlist& out) const
{
    Rectlist boxes;
    GetRegionData(boxes, true, true, 0);
    // The threshold rises by rectCost / 3 per pass; a step of 0 would repeat a pass forever.
    if (rectCost < 3) {
        HX_LOG(LogError) << "MinimizeRectCosts: rectangle cost " << rectCost << " refused" << std::endl;
        out = boxes;
        return;
    }
    std::list<Rect> rects(boxes.begin(), boxes.end());
    int64_t const step = rectCost / 3;
    int64_t threshold = step;
    for (;;) {
        int64_t best = rectCost;
        for (auto q = rects.begin(); q != rects.end(); ++q) {
            for (auto r = std::next(q); r != rects.end();) {
                Rect const b = bounding(*q, *r);
                // The pixel cost of the merge, in 32-bit arithmetic as the peers compute it.
                uint32_t const addedPixels = uint32_t(b.Area()) - uint32_t(q->Area()) - uint32_t(r->Area());
                int64_t const cost = int32_t(uint32_t(pixelCost) * addedPixels);
                best = std::min(best, cost);
                if (cost < threshold) {
                    *q = b;
                    r = rects.erase(r);
                    continue;
                }
                // Later rectangles lie lower still: none can be cheap enough for q.
                if (int64_t(pixelCost) * q->Width() * (int64_t(r->top) - q->bottom) > threshold)
                    break;
                ++r;
            }
        }
        threshold = std::min<int64_t>(rectCost, threshold + step);
        if (best >= rectCost)
            break;
    }
    out.assign(rects.begin(), rects.end());
}

void Region::ScaleAndMinimzeCosts(Point grid, unsigned maxArea, Rectlist& out) const
{
    if (grid.x < 1 || grid.y < 1) {
        HX_LOG(LogError) << "ScaleAndMinimzeCosts: grid " << grid << " refused" << std::endl;
        return;
    }
    Region snapped;
    for (int64_t i = 0; i < mRegion->count; ++i) {
        Box const& b = mRegion->boxes[i];
        Rect const r = Rect { b.x1, b.y1, b.x2, b.y2 }.Snap(grid);
        if (!r.IsEmpty())
            snapped.AddRect(r);
    }
    bool first = true;
    for (int64_t i = 0; i < snapped.mRegion->count; ++i) {
        Box const& b = snapped.mRegion->boxes[i];
        Rect const box { b.x1, b.y1, b.x2, b.y2 };
        Rect const last = first ? Rect {} : out.back();
        first = false;
        Rect const merged = bounding(last, box);
        if (last.IsEmpty() || wideMergedArea(merged) > maxArea)
            out.push_back(box);
        else
            out.back() = merged;
    }
}

void Region::GetAreaAsRegionData(unsigned area, int step, Rectlist& out) const
{
    out.clear();
    if (area == 0 || mRegion->count == 0)
        return;
    if (step < 1) {
        HX_LOG(LogError) << "GetAreaAsRegionData: step " << step << " refused" << std::endl;
        return;
    }
    Box const* const boxes = mRegion->boxes;
    int64_t const count = mRegion->count;
    Box const& e = mRegion->extents;

    // Band lines lie at multiples of step from the first band line; 64 bits keep them exact.
    int64_t bandTop = int64_t(e.y1) - e.y1 % step;
    int64_t bandBottom = bandTop + step;
    uint64_t sum = 0;
    int64_t start = 0;
    for (bool scanning = true; scanning;) {
        scanning = false;
        int64_t marker = -1;
        for (int64_t i = start; i < count; ++i) {
            Box const& b = boxes[i];
            int64_t const rows = std::min<int64_t>(b.y2, bandBottom) - std::max<int64_t>(b.y1, bandTop);
            if (rows > 0)
                sum += uint64_t(uint32_t(b.x2) - uint32_t(b.x1)) * uint64_t(rows);
            if (sum >= area)
                break;
            if (marker < 0 && b.y2 > bandBottom)
                marker = i;
            if (b.y1 >= bandBottom || (i == count - 1 && marker >= 0)) {
                // Move the band down to the next rows that hold pixels; rows between add nothing.
                int64_t const nextRow = std::max<int64_t>(boxes[marker].y1, bandBottom);
                bandTop += (nextRow - bandTop) / step * step;
                bandBottom = bandTop + step;
                start = marker;
                scanning = true;
                break;
            }
        }
    }

    for (int64_t i = 0; i < count && boxes[i].y1 < bandBottom; ++i) {
        Box const& b = boxes[i];
        int32_t const left = std::max(b.x1, e.x1);
        int32_t const top = std::max(b.y1, 0);
        int32_t const right = std::max(std::min(b.x2, e.x2), left);
        int32_t const bottom = std::max(int32_t(std::min<int64_t>(b.y2, bandBottom)), top);
        out.push_back(Rect { left, top, right, bottom });
    }
}

Region Region::AssignSubtractArea(int area, bool fromStart)
{
    Rectlist rects;
    GetRegionData(rects, true, true, 0);
    if (!fromStart)
        std::reverse(rects.begin(), rects.end());
    Region taken;
    Region kept;
    int64_t remaining = area;
    for (Rect const& r : rects) {
        if (remaining == 0) {
            kept.AddRect(r);
            continue;
        }
        int64_t const a = r.Area();
        if (remaining >= a) {
            taken.AddRect(r);
            remaining -= a;
            continue;
        }
        Rect rest = r;
        taken.AddRect(rest.AssignSubtractArea(int(remaining), fromStart));
        kept.AddRect(rest);
        remaining = 0;
    }
    CopyFrom(kept);
    return taken;
}

} // namespace hx
