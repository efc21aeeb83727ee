#include "graphic/Region.h"

#include "FullLog.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <tuple>

namespace hx {

namespace {

_ZRegion* newRecord()
{
    _ZRegion* r = ZCreateRegion();
    if (!r)
        throw std::bad_alloc();
    return r;
}

Box clampedBox(Rect const& r)
{
    return Box { std::max(r.left, -MaxPtTypeValue), std::min(r.right, MaxPtTypeValue), std::max(r.top, -MaxPtTypeValue),
        std::min(r.bottom, MaxPtTypeValue) };
}

Rect toRect(Box const& b)
{
    return Rect { b.x1, b.y1, b.x2, b.y2 };
}

// A region record over one box that lives on the caller's stack.
struct OneBox {
    explicit OneBox(Box const& b)
        : box(b)
        , region { 1, 1, &box, b }
    {
    }
    OneBox(OneBox const&) = delete;
    OneBox& operator=(OneBox const&) = delete;
    Box box;
    _ZRegion region;
};

// Installs the non-empty rectangles of `list` as the region's boxes when they keep the band
// invariants already (as a region's own box list does): bands top to bottom without overlap, boxes
// of a band left to right neither overlapping nor touching, touching bands with different spans.
// Unions would give exactly these boxes, since those invariants leave one form per pixel area.
// False for any other list; the record's boxes are then scrap.
bool installBanded(_ZRegion* region, Rectlist const& list)
{
    if (!ZReserveBoxes(region, int64_t(list.size())))
        return false;
    Box* const boxes = region->boxes;
    int64_t count = 0;
    int64_t band = 0; // first box of the current band
    int64_t previousBand = 0;
    // A band touching the one above must differ from it in its spans, or unions merge the two.
    auto differsFromAbove = [&]() {
        if (band == 0 || boxes[previousBand].y2 != boxes[band].y1 || band - previousBand != count - band)
            return true;
        for (int64_t i = 0; i < count - band; ++i)
            if (boxes[previousBand + i].x1 != boxes[band + i].x1 || boxes[previousBand + i].x2 != boxes[band + i].x2)
                return true;
        return false;
    };
    Box extents { 0, 0, 0, 0 };
    for (Rect const& r : list) {
        if (r.IsEmpty())
            continue;
        Box const b { r.left, r.right, r.top, r.bottom };
        if (count == 0) {
            extents = b;
        } else if (Box const& last = boxes[count - 1]; b.y1 == last.y1 && b.y2 == last.y2) {
            if (b.x1 <= last.x2)
                return false;
        } else {
            if (b.y1 < last.y2 || !differsFromAbove())
                return false;
            previousBand = band;
            band = count;
        }
        extents.x1 = std::min(extents.x1, b.x1);
        extents.x2 = std::max(extents.x2, b.x2);
        boxes[count++] = b;
    }
    if (!differsFromAbove())
        return false;
    if (count > 0) {
        extents.y2 = boxes[count - 1].y2;
        region->extents = extents;
    }
    region->count = count;
    return true;
}

uint64_t boxArea(Box const& b)
{
    return uint64_t(uint32_t(b.x2) - uint32_t(b.x1)) * uint64_t(uint32_t(b.y2) - uint32_t(b.y1));
}

} // namespace

Region::Region()
    : mRegion(newRecord())
{
}

Region::Region(Rect const& r)
    : mRegion(newRecord())
{
    Reset(r);
}

Region::Region(Rectlist const& list)
    : mRegion(newRecord())
{
    SetRectsRgn(list);
}

Region::Region(Region const& other)
    : smart_ptr::Obj(other)
    , mRegion(newRecord())
{
    miRegionCopy(mRegion, other.mRegion);
}

Region::~Region()
{
    ZDestroyRegion(mRegion);
}

Region& Region::operator=(Region const& other)
{
    CopyFrom(other);
    return *this;
}

void Region::CopyFrom(Region const& other)
{
    miRegionCopy(mRegion, other.mRegion);
}

void Region::Clear()
{
    mRegion->count = 0;
    mRegion->extents = Box {};
}

void Region::Reset(Rect const& r)
{
    Box const b = clampedBox(r);
    if (b.x1 >= b.x2 || b.y1 >= b.y2 || !ZReserveBoxes(mRegion, 1)) {
        Clear();
        return;
    }
    mRegion->boxes[0] = b;
    mRegion->count = 1;
    mRegion->extents = b;
}

void Region::SetRectsRgn(Rectlist const& list)
{
    Clear();
    if (installBanded(mRegion, list))
        return;
    Clear();
    for (Rect const& r : list) {
        if (r.IsEmpty())
            continue;
        OneBox one(Box { r.left, r.right, r.top, r.bottom });
        ZUnionRegion(&one.region, mRegion, mRegion);
    }
}

void Region::SetExtentsAndOrderedRects(Rect const& extents, Rectlist const& boxes)
{
    if (!ZReserveBoxes(mRegion, int64_t(boxes.size()))) {
        HX_LOG(LogError) << "alloc failed" << std::endl;
        return;
    }
    mRegion->count = int64_t(boxes.size());
    mRegion->extents = Box { extents.left, extents.right, extents.top, extents.bottom };
    for (size_t i = 0; i < boxes.size(); ++i)
        mRegion->boxes[i] = Box { boxes[i].left, boxes[i].right, boxes[i].top, boxes[i].bottom };
}

void Region::AddRect(Rect const& r)
{
    if (r.IsEmpty())
        return;
    ZRectangle rect { int16_t(r.left), int16_t(r.top), uint16_t(uint32_t(r.right) - uint32_t(r.left)),
        uint16_t(uint32_t(r.bottom) - uint32_t(r.top)) };
    ZUnionRectWithRegion(&rect, mRegion, mRegion);
}

void Region::AddRect(int x, int y, int width, int height)
{
    if (width == 0 || height == 0)
        return;
    ZRectangle rect { int16_t(x), int16_t(y), uint16_t(width), uint16_t(height) };
    ZUnionRectWithRegion(&rect, mRegion, mRegion);
}

void Region::SubRect(Rect const& r)
{
    Box const b = clampedBox(r);
    if (r.IsEmpty() || b.x1 >= b.x2 || b.y1 >= b.y2)
        return;
    OneBox one(b);
    ZSubtractRegion(mRegion, &one.region, mRegion);
}

void Region::AssignUnion(Region const& other)
{
    ZUnionRegion(mRegion, other.mRegion, mRegion);
}

void Region::AssignIntersect(Region const& other)
{
    ZIntersectRegion(mRegion, other.mRegion, mRegion);
}

void Region::AssignSubtract(Region const& other)
{
    ZSubtractRegion(mRegion, other.mRegion, mRegion);
}

void Region::AssignXor(Region const& other)
{
    ZXorRegion(mRegion, other.mRegion, mRegion);
}

void Region::OffsetRgn(Point const& d)
{
    ZOffsetRegion(mRegion, d.x, d.y);
}

void Region::AssignScale(Point mul, Point snap, bool inward, Point div)
{
    bool const snapping = int64_t(snap.x) * snap.y != 1;
    if (snapping && (snap.x < 1 || snap.y < 1)) {
        HX_LOG(LogError) << "AssignScale: grid " << snap << " refused" << std::endl;
        return;
    }
    bool const dividing = uint32_t(div.x) * uint32_t(div.y) >= 2;
    Rectlist list;
    GetRegionData(list, true, true, 0);
    Region result;
    for (Rect r : list) {
        r = Rect { Point::wrap(int64_t(r.left) * mul.x), Point::wrap(int64_t(r.top) * mul.y),
            Point::wrap(int64_t(r.right) * mul.x), Point::wrap(int64_t(r.bottom) * mul.y) };
        if (snapping)
            r = inward ? r.SnapMin(snap) : r.Snap(snap);
        if (dividing) {
            // 64-bit quotients: the lowest value divided by -1 must not trap.
            r = Rect { Point::wrap(int64_t(r.left) / div.x), Point::wrap(int64_t(r.top) / div.y),
                Point::wrap(int64_t(r.right) / div.x), Point::wrap(int64_t(r.bottom) / div.y) };
        }
        result.AddRect(r);
    }
    CopyFrom(result);
}

Region Region::Union(Region const& other) const
{
    Region result;
    ZUnionRegion(mRegion, other.mRegion, result.mRegion);
    return result;
}

Region Region::Intersect(Region const& other) const
{
    Region result;
    ZIntersectRegion(mRegion, other.mRegion, result.mRegion);
    return result;
}

Region Region::Subtract(Region const& other) const
{
    Region result;
    ZSubtractRegion(mRegion, other.mRegion, result.mRegion);
    return result;
}

Rect Region::GetRgnBox() const
{
    return mRegion->count == 0 ? Rect {} : toRect(mRegion->extents);
}

int Region::NumRects() const
{
    return int(mRegion->count);
}

uint32_t Region::Area() const
{
    uint32_t sum = 0;
    for (int64_t i = 0; i < mRegion->count; ++i)
        sum += uint32_t(boxArea(mRegion->boxes[i]));
    return sum;
}

int Region::Derivation(Region const& other) const
{
    Region common;
    ZIntersectRegion(mRegion, other.mRegion, common.mRegion);
    // 64-bit sums keep the score within 0..100 also for areas past 2^31.
    auto sum = [](_ZRegion const* r) {
        int64_t s = 0;
        for (int64_t i = 0; i < r->count; ++i)
            s += int64_t(boxArea(r->boxes[i]));
        return s;
    };
    int64_t const total = sum(mRegion) + sum(other.mRegion);
    return total == 0 ? 0 : int(200 * sum(common.mRegion) / total);
}

bool Region::equals(Region const& other) const
{
    return ZEqualRegion(mRegion, other.mRegion);
}

bool Region::equals(Region const& other, Point offset) const
{
    return ZEqualRegionWOffset(mRegion, other.mRegion, offset.x, offset.y);
}

bool Region::Less(Region const& other) const
{
    auto before = [](Box const& a, Box const& b) {
        return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
    };
    auto empty = [](Box const& b) { return b.x1 >= b.x2 || b.y1 >= b.y2; };
    auto same = [&empty](Box const& a, Box const& b) { return (empty(a) && empty(b)) || a == b; };

    Box const& ea = mRegion->extents;
    Box const& eb = other.mRegion->extents;
    if (before(ea, eb))
        return true;
    if ((!empty(ea) || !empty(eb)) && !same(ea, eb))
        return false;
    if (mRegion->count != other.mRegion->count)
        return mRegion->count < other.mRegion->count;
    if (mRegion->count >= 2) {
        for (int64_t i = 0; i < mRegion->count; ++i) {
            Box const& a = mRegion->boxes[i];
            Box const& b = other.mRegion->boxes[i];
            if (before(a, b))
                return true;
            if (!same(a, b))
                return false;
        }
    }
    return false;
}

bool Region::MightBeRelative() const
{
    return mRegion->count == 0 || (mRegion->extents.x1 >= 0 && mRegion->extents.y1 >= 0);
}

bool Region::PointInRegion(Point const& p) const
{
    return ZPointInRegion(mRegion, p.x, p.y);
}

int Region::RectInRegion(Rect const& r) const
{
    return ZRectInRegion(mRegion, r.left, r.top, unsigned(r.Width()), unsigned(r.Height()));
}

Rect Region::GetLargestIncludedRect() const
{
    Box const* best = nullptr;
    uint64_t bestArea = 0;
    for (int64_t i = 0; i < mRegion->count; ++i) {
        uint64_t const area = boxArea(mRegion->boxes[i]);
        if (!best || area > bestArea) {
            best = &mRegion->boxes[i];
            bestArea = area;
        }
    }
    return best ? toRect(*best) : Rect {};
}

Rect Region::GetRectFromPoint(Point const& p) const
{
    for (int64_t i = 0; i < mRegion->count; ++i) {
        Box const& b = mRegion->boxes[i];
        if (b.x1 <= p.x && p.x < b.x2 && b.y1 <= p.y && p.y < b.y2)
            return toRect(b);
    }
    return Rect {};
}

bool Region::GetRegionData(Rectlist& out, bool leftToRight, bool topToBottom, int maxArea) const
{
    out.clear();
    out.reserve(size_t(mRegion->count));
    Box const* const boxes = mRegion->boxes;
    int64_t const count = mRegion->count;

    auto emit = [&out, maxArea](Box const& b) {
        int64_t const width = int64_t(b.x2) - b.x1;
        int64_t const rows = maxArea / width;
        // A negative maxArea would give strips of no progress: such boxes stay whole.
        if (rows <= 0) {
            out.push_back(toRect(b));
            return;
        }
        for (int64_t top = b.y1; top < b.y2; top += rows)
            out.push_back(Rect { b.x1, int32_t(top), b.x2, int32_t(std::min<int64_t>(top + rows, b.y2)) });
    };
    auto emitBand = [&](int64_t start, int64_t end) {
        if (leftToRight) {
            for (int64_t i = start; i < end; ++i)
                emit(boxes[i]);
        } else {
            for (int64_t i = end; i-- > start;)
                emit(boxes[i]);
        }
    };
    if (topToBottom) {
        for (int64_t start = 0; start < count;) {
            int64_t end = start + 1;
            while (end < count && boxes[end].y1 == boxes[start].y1)
                ++end;
            emitBand(start, end);
            start = end;
        }
    } else {
        for (int64_t end = count; end > 0;) {
            int64_t start = end - 1;
            while (start > 0 && boxes[start - 1].y1 == boxes[end - 1].y1)
                --start;
            emitBand(start, end);
            end = start;
        }
    }
    return !out.empty();
}

std::ostream& operator<<(std::ostream& out, Region const& region)
{
    auto corner = [&out](Box const& b) -> std::ostream& {
        return out << b.x1 << "," << b.y1 << " " << int64_t(b.x2) - b.x1 << "x" << int64_t(b.y2) - b.y1;
    };
    _ZRegion const* r = region.engineRegion();
    out << "num rects " << r->count << " extents ";
    corner(r->extents) << std::endl;
    FullLog::incTab(1);
    for (int64_t i = 0; i < r->count; ++i) {
        tab(out) << "rect ";
        corner(r->boxes[i]) << std::endl;
    }
    FullLog::incTab(-1);
    return out;
}

} // namespace hx
