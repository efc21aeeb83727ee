#include "graphic/ZRegion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace hx {

namespace {

// Coordinates that come from peers may sit anywhere in 32 bits: moving them wraps instead of
// overflowing.
inline int32_t wrapAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline Box* allocBoxes(int64_t n)
{
    return static_cast<Box*>(std::malloc(static_cast<size_t>(n) * sizeof(Box)));
}

inline Box* resizeBoxes(Box* boxes, int64_t n)
{
    return static_cast<Box*>(std::realloc(boxes, static_cast<size_t>(n) * sizeof(Box)));
}

// Makes room for n more boxes and one spare, doubling the array when it must grow.
// False when memory is exhausted.
inline bool roomFor(_ZRegion* r, int64_t n)
{
    if (r->count + n < r->capacity) [[likely]]
        return true;
    int64_t const grown = std::max(r->capacity * 2, r->count + n + 1);
    Box* boxes = resizeBoxes(r->boxes, grown);
    if (!boxes)
        return false;
    r->boxes = boxes;
    r->capacity = grown;
    return true;
}

inline void addBox(_ZRegion* r, int32_t x1, int32_t x2, int32_t y1, int32_t y2)
{
    if (roomFor(r, 1))
        r->boxes[r->count++] = Box { x1, x2, y1, y2 };
}

inline bool extentsOverlap(Box const& a, Box const& b)
{
    return a.x2 > b.x1 && a.x1 < b.x2 && a.y2 > b.y1 && a.y1 < b.y2;
}

inline bool extentsContain(Box const& outer, Box const& inner)
{
    return outer.x1 <= inner.x1 && outer.x2 >= inner.x2 && outer.y1 <= inner.y1 && outer.y2 >= inner.y2;
}

void setExtentsFromBoxes(_ZRegion* r)
{
    if (r->count == 0) {
        r->extents = Box {};
        return;
    }
    Box const* box = r->boxes;
    Box const* end = box + r->count;
    Box e { box->x1, box->x2, box->y1, end[-1].y2 };
    for (; box != end; ++box) {
        e.x1 = std::min(e.x1, box->x1);
        e.x2 = std::max(e.x2, box->x2);
    }
    r->extents = e;
}

inline Box const* bandEnd(Box const* box, Box const* end)
{
    int32_t const y1 = box->y1;
    ++box;
    while (box != end && box->y1 == y1)
        ++box;
    return box;
}

// Merges the band at curStart into the band at prevStart when both have the same x spans and
// touch vertically. Returns where the next coalescing starts: the start of the last band added,
// or prevStart when the only added band was merged.
int64_t miCoalesce(_ZRegion* r, int64_t prevStart, int64_t curStart)
{
    Box* boxes = r->boxes;
    int64_t const count = r->count;
    int32_t const bandY1 = boxes[curStart].y1;
    int64_t curEnd = curStart + 1;
    while (curEnd < count && boxes[curEnd].y1 == bandY1)
        ++curEnd;
    int64_t const curN = curEnd - curStart;

    int64_t next = curStart;
    if (curEnd != count) {
        next = count - 1;
        while (boxes[next - 1].y1 == boxes[next].y1)
            --next;
    }

    if (curN != curStart - prevStart || boxes[prevStart].y2 != bandY1)
        return next;
    for (int64_t i = 0; i < curN; ++i) {
        if (boxes[prevStart + i].x1 != boxes[curStart + i].x1 || boxes[prevStart + i].x2 != boxes[curStart + i].x2)
            return next;
    }
    int32_t const y2 = boxes[curStart].y2;
    for (int64_t i = 0; i < curN; ++i)
        boxes[prevStart + i].y2 = y2;
    std::memmove(boxes + curStart, boxes + curEnd, static_cast<size_t>(count - curEnd) * sizeof(Box));
    r->count -= curN;
    return curEnd == count ? prevStart : next - curN;
}

void miIntersectO(
    _ZRegion* dest, Box const* a, Box const* aEnd, Box const* b, Box const* bEnd, int32_t ytop, int32_t ybot)
{
    while (a != aEnd && b != bEnd) {
        int32_t const x1 = std::max(a->x1, b->x1);
        int32_t const x2 = std::min(a->x2, b->x2);
        if (x1 < x2)
            addBox(dest, x1, x2, ytop, ybot);
        if (a->x2 < b->x2) {
            ++a;
        } else if (b->x2 < a->x2) {
            ++b;
        } else {
            ++a;
            ++b;
        }
    }
}

// Boxes of both bands in order of x1 (b's first on equal x1); touching or overlapping boxes fuse.
// The box being grown is kept aside until the next one cannot join it.
void miUnionO(_ZRegion* dest, Box const* a, Box const* aEnd, Box const* b, Box const* bEnd, int32_t ytop, int32_t ybot)
{
    Box const* first = (a->x1 < b->x1) ? a++ : b++;
    int32_t x1 = first->x1;
    int32_t x2 = first->x2;
    auto merge = [&](Box const* box) {
        if (box->x1 <= x2) {
            if (x2 < box->x2)
                x2 = box->x2;
        } else {
            addBox(dest, x1, x2, ytop, ybot);
            x1 = box->x1;
            x2 = box->x2;
        }
    };
    while (a != aEnd && b != bEnd) {
        if (a->x1 < b->x1)
            merge(a++);
        else
            merge(b++);
    }
    while (a != aEnd)
        merge(a++);
    while (b != bEnd)
        merge(b++);
    addBox(dest, x1, x2, ytop, ybot);
}

void miUnionNonO(_ZRegion* dest, Box const* band, Box const* end, int32_t top, int32_t bottom)
{
    if (!roomFor(dest, end - band))
        return;
    Box* out = dest->boxes + dest->count;
    for (; band != end; ++band)
        *out++ = Box { band->x1, band->x2, top, bottom };
    dest->count = out - dest->boxes;
}

void miSubtractNonO1(_ZRegion* dest, Box const* band, Box const* end, int32_t top, int32_t bottom)
{
    miUnionNonO(dest, band, end, top, bottom);
}

void miSubtractO(
    _ZRegion* dest, Box const* m, Box const* mEnd, Box const* s, Box const* sEnd, int32_t ytop, int32_t ybot)
{
    int32_t x = m->x1;
    while (m != mEnd && s != sEnd) {
        if (s->x2 <= x) {
            ++s;
            continue;
        }
        if (s->x1 >= m->x2) {
            if (m->x2 > x)
                addBox(dest, x, m->x2, ytop, ybot);
            if (++m != mEnd)
                x = m->x1;
            continue;
        }
        if (s->x1 > x)
            addBox(dest, x, s->x1, ytop, ybot);
        x = s->x2;
        if (x >= m->x2) {
            if (++m != mEnd)
                x = m->x1;
        } else {
            ++s;
        }
    }
    while (m != mEnd) {
        addBox(dest, x, m->x2, ytop, ybot);
        if (++m != mEnd)
            x = m->x1;
    }
}

template <auto Fn> constexpr bool present = !std::is_null_pointer_v<decltype(Fn)>;

// The band-merge driver. Keeps both source arrays until the end, so dest may be either source.
// Leaves extents to the caller.
template <auto OverlapFn, auto NonOverlapAFn, auto NonOverlapBFn>
void miRegionOp(_ZRegion* dest, _ZRegion* a, _ZRegion* b)
{
    Box const* r1 = a->boxes;
    Box const* const r1End = r1 + a->count;
    Box const* r2 = b->boxes;
    Box const* const r2End = r2 + b->count;
    int32_t ybot = std::min(a->extents.y1, b->extents.y1);

    int64_t const size = 2 * std::max<int64_t>({ a->count, b->count, 1 });
    // A destination that is neither source and already large enough is written in place,
    // sparing a heap round trip per operation.
    Box* oldBoxes = nullptr;
    if (dest == a || dest == b || dest->capacity < size) {
        Box* fresh = allocBoxes(size);
        if (!fresh) {
            dest->count = 0;
            return;
        }
        oldBoxes = dest->boxes;
        dest->boxes = fresh;
        dest->capacity = size;
    }
    dest->count = 0;

    int64_t prevBand = 0;
    while (r1 != r1End && r2 != r2End) {
        int64_t curBand = dest->count;
        Box const* const r1BandEnd = bandEnd(r1, r1End);
        Box const* const r2BandEnd = bandEnd(r2, r2End);

        int32_t ytop;
        if (r1->y1 < r2->y1) {
            if constexpr (present<NonOverlapAFn>) {
                int32_t const top = std::max(r1->y1, ybot);
                int32_t const bottom = std::min(r1->y2, r2->y1);
                if (top != bottom)
                    NonOverlapAFn(dest, r1, r1BandEnd, top, bottom);
            }
            ytop = r2->y1;
        } else if (r2->y1 < r1->y1) {
            if constexpr (present<NonOverlapBFn>) {
                int32_t const top = std::max(r2->y1, ybot);
                int32_t const bottom = std::min(r2->y2, r1->y1);
                if (top != bottom)
                    NonOverlapBFn(dest, r2, r2BandEnd, top, bottom);
            }
            ytop = r1->y1;
        } else {
            ytop = r1->y1;
        }
        if (dest->count != curBand)
            prevBand = miCoalesce(dest, prevBand, curBand);

        ybot = std::min(r1->y2, r2->y2);
        curBand = dest->count;
        if (ybot > ytop)
            OverlapFn(dest, r1, r1BandEnd, r2, r2BandEnd, ytop, ybot);
        if (dest->count != curBand)
            prevBand = miCoalesce(dest, prevBand, curBand);

        if (r1->y2 == ybot)
            r1 = r1BandEnd;
        if (r2->y2 == ybot)
            r2 = r2BandEnd;
    }

    int64_t const curBand = dest->count;
    if (r1 != r1End) {
        if constexpr (present<NonOverlapAFn>) {
            while (r1 != r1End) {
                Box const* const end = bandEnd(r1, r1End);
                NonOverlapAFn(dest, r1, end, std::max(r1->y1, ybot), r1->y2);
                r1 = end;
            }
        }
    } else if (r2 != r2End) {
        if constexpr (present<NonOverlapBFn>) {
            while (r2 != r2End) {
                Box const* const end = bandEnd(r2, r2End);
                NonOverlapBFn(dest, r2, end, std::max(r2->y1, ybot), r2->y2);
                r2 = end;
            }
        }
    }
    if (dest->count != curBand)
        miCoalesce(dest, prevBand, curBand);

    // Regions must not hold on to large arrays.
    if (dest->count < dest->capacity / 2) {
        int64_t const keep = std::max<int64_t>(dest->count, 1);
        if (Box* trimmed = resizeBoxes(dest->boxes, keep)) {
            dest->boxes = trimmed;
            dest->capacity = keep;
        }
    }
    std::free(oldBoxes);
}

unsigned magnitude(int v)
{
    return v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
}

// One axis of ZShrinkRegion: combines r with copies of itself shifted by the powers of two
// that make up n, so that n shifts cost log2(n) passes.
void shrinkAlongAxis(_ZRegion* r, _ZRegion* s, _ZRegion* t, unsigned n, bool horizontal, bool grow)
{
    auto shift = [horizontal](_ZRegion* x, unsigned by) {
        int32_t const d = static_cast<int32_t>(0u - by);
        if (horizontal)
            ZOffsetRegion(x, d, 0);
        else
            ZOffsetRegion(x, 0, d);
    };
    auto combine = [grow](_ZRegion* x, _ZRegion* y, _ZRegion* dest) {
        if (grow)
            ZUnionRegion(x, y, dest);
        else
            ZIntersectRegion(x, y, dest);
    };
    miRegionCopy(s, r);
    unsigned bit = 1;
    while (n != 0) {
        if (n & bit) {
            shift(r, bit);
            combine(r, s, r);
            n -= bit;
            if (n == 0)
                break;
        }
        miRegionCopy(t, s);
        shift(s, bit);
        combine(s, t, s);
        bit <<= 1;
    }
}

} // namespace

_ZRegion* ZCreateRegion()
{
    Box* boxes = allocBoxes(1);
    if (!boxes)
        return nullptr;
    _ZRegion* r = new (std::nothrow) _ZRegion { 1, 0, boxes, Box {} };
    if (!r)
        std::free(boxes);
    return r;
}

int ZDestroyRegion(_ZRegion* r)
{
    if (r) {
        std::free(r->boxes);
        delete r;
    }
    return 1;
}

void miRegionCopy(_ZRegion* dest, _ZRegion* src)
{
    if (dest == src)
        return;
    if (dest->capacity < src->count) {
        Box* fresh = allocBoxes(src->count);
        if (!fresh)
            return;
        std::free(dest->boxes);
        dest->boxes = fresh;
        dest->capacity = src->count;
    }
    dest->count = src->count;
    dest->extents = src->extents;
    if (src->count)
        std::memcpy(dest->boxes, src->boxes, static_cast<size_t>(src->count) * sizeof(Box));
}

bool ZReserveBoxes(_ZRegion* r, int64_t n)
{
    if (r->capacity >= n)
        return true;
    Box* boxes = resizeBoxes(r->boxes, n);
    if (!boxes)
        return false;
    r->boxes = boxes;
    r->capacity = n;
    return true;
}

int ZUnionRegion(_ZRegion* a, _ZRegion* b, _ZRegion* dest)
{
    if (a == b || a->count == 0) {
        miRegionCopy(dest, b);
        return 1;
    }
    if (b->count == 0) {
        miRegionCopy(dest, a);
        return 1;
    }
    if (a->count == 1 && extentsContain(a->extents, b->extents)) {
        miRegionCopy(dest, a);
        return 1;
    }
    if (b->count == 1 && extentsContain(b->extents, a->extents)) {
        miRegionCopy(dest, b);
        return 1;
    }
    Box const ea = a->extents;
    Box const eb = b->extents;
    miRegionOp<miUnionO, miUnionNonO, miUnionNonO>(dest, a, b);
    if (dest->count == 0)
        dest->extents = Box {};
    else
        dest->extents
            = Box { std::min(ea.x1, eb.x1), std::max(ea.x2, eb.x2), std::min(ea.y1, eb.y1), std::max(ea.y2, eb.y2) };
    return 1;
}

int ZIntersectRegion(_ZRegion* a, _ZRegion* b, _ZRegion* dest)
{
    if (a->count == 0 || b->count == 0 || !extentsOverlap(a->extents, b->extents))
        dest->count = 0;
    else
        miRegionOp<miIntersectO, nullptr, nullptr>(dest, a, b);
    setExtentsFromBoxes(dest);
    return 1;
}

int ZSubtractRegion(_ZRegion* minuend, _ZRegion* subtrahend, _ZRegion* dest)
{
    if (minuend->count == 0 || subtrahend->count == 0 || !extentsOverlap(minuend->extents, subtrahend->extents)) {
        miRegionCopy(dest, minuend);
        return 1;
    }
    miRegionOp<miSubtractO, miSubtractNonO1, nullptr>(dest, minuend, subtrahend);
    setExtentsFromBoxes(dest);
    return 1;
}

int ZXorRegion(_ZRegion* a, _ZRegion* b, _ZRegion* dest)
{
    _ZRegion* aOnly = ZCreateRegion();
    _ZRegion* bOnly = ZCreateRegion();
    if (aOnly && bOnly) {
        ZSubtractRegion(a, b, aOnly);
        ZSubtractRegion(b, a, bOnly);
        ZUnionRegion(aOnly, bOnly, dest);
    }
    ZDestroyRegion(aOnly);
    ZDestroyRegion(bOnly);
    return 0;
}

int ZOffsetRegion(_ZRegion* r, int dx, int dy)
{
    // An empty region keeps its extents at 0, as every empty result does.
    if (r->count == 0)
        return 1;
    for (Box *box = r->boxes, *end = box + r->count; box != end; ++box) {
        box->x1 = wrapAdd(box->x1, dx);
        box->x2 = wrapAdd(box->x2, dx);
        box->y1 = wrapAdd(box->y1, dy);
        box->y2 = wrapAdd(box->y2, dy);
    }
    Box& e = r->extents;
    e = Box { wrapAdd(e.x1, dx), wrapAdd(e.x2, dx), wrapAdd(e.y1, dy), wrapAdd(e.y2, dy) };
    return 1;
}

int ZShrinkRegion(_ZRegion* r, int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return 0;
    _ZRegion* s = ZCreateRegion();
    _ZRegion* t = ZCreateRegion();
    if (s && t) {
        unsigned const ux = magnitude(dx);
        unsigned const uy = magnitude(dy);
        if (dx)
            shrinkAlongAxis(r, s, t, 2u * ux, true, dx < 0);
        if (dy)
            shrinkAlongAxis(r, s, t, 2u * uy, false, dy < 0);
        ZOffsetRegion(r, static_cast<int32_t>(ux), static_cast<int32_t>(uy));
    }
    ZDestroyRegion(s);
    ZDestroyRegion(t);
    return 0;
}

int ZUnionRectWithRegion(ZRectangle* rect, _ZRegion* src, _ZRegion* dest)
{
    if (rect->width == 0 || rect->height == 0)
        return 0;
    Box box { rect->x, rect->x + rect->width, rect->y, rect->y + rect->height };
    _ZRegion one { 1, 1, &box, box };
    ZUnionRegion(&one, src, dest);
    return 1;
}

int ZClipBox(_ZRegion* r, ZRectangle* out)
{
    Box const& e = r->extents;
    out->x = static_cast<int16_t>(e.x1);
    out->y = static_cast<int16_t>(e.y1);
    out->width = static_cast<uint16_t>(static_cast<uint32_t>(e.x2) - static_cast<uint32_t>(e.x1));
    out->height = static_cast<uint16_t>(static_cast<uint32_t>(e.y2) - static_cast<uint32_t>(e.y1));
    return 1;
}

bool ZEmptyRegion(_ZRegion* r)
{
    return r->count == 0;
}

bool ZEqualRegion(_ZRegion* a, _ZRegion* b)
{
    if (a->count != b->count)
        return false;
    if (a->count == 0)
        return true;
    if (!(a->extents == b->extents))
        return false;
    return std::memcmp(a->boxes, b->boxes, static_cast<size_t>(a->count) * sizeof(Box)) == 0;
}

bool ZEqualRegionWOffset(_ZRegion* a, _ZRegion* b, int dx, int dy)
{
    if (a->count != b->count)
        return false;
    if (a->count == 0)
        return true;
    auto equalMoved = [dx, dy](Box const& p, Box const& q) {
        return p.x1 == wrapAdd(q.x1, dx) && p.x2 == wrapAdd(q.x2, dx) && p.y1 == wrapAdd(q.y1, dy)
            && p.y2 == wrapAdd(q.y2, dy);
    };
    if (!equalMoved(a->extents, b->extents))
        return false;
    for (int64_t i = 0; i < a->count; ++i) {
        if (!equalMoved(a->boxes[i], b->boxes[i]))
            return false;
    }
    return true;
}

bool ZPointInRegion(_ZRegion* r, int x, int y)
{
    Box const& e = r->extents;
    if (r->count == 0 || x < e.x1 || x >= e.x2 || y < e.y1 || y >= e.y2)
        return false;
    for (Box const *box = r->boxes, *end = box + r->count; box != end; ++box) {
        if (box->y1 > y)
            break; // bands are sorted: no later box holds the row
        if (y < box->y2 && x >= box->x1 && x < box->x2)
            return true;
    }
    return false;
}

int ZRectInRegion(_ZRegion* r, int x, int y, unsigned width, unsigned height)
{
    // 64-bit edges: a rectangle reaching past the 32-bit range is still tested as given.
    int64_t const left = x;
    int64_t const top = y;
    int64_t const right = left + width;
    int64_t const bottom = top + height;
    Box const& e = r->extents;
    if (r->count == 0 || !(e.x2 > left && e.x1 < right && e.y2 > top && e.y1 < bottom))
        return RectangleOut;

    bool partIn = false;
    bool partOut = false;
    int64_t rx = left;
    int64_t ry = top;
    for (Box const *box = r->boxes, *end = box + r->count; box != end; ++box) {
        if (box->y2 <= ry)
            continue;
        if (box->y1 > ry) {
            partOut = true;
            if (partIn || box->y1 >= bottom)
                break;
            ry = box->y1;
        }
        if (box->x2 <= rx)
            continue;
        if (box->x1 > rx) {
            partOut = true;
            if (partIn)
                break;
        }
        if (box->x1 < right) {
            partIn = true;
            if (partOut)
                break;
        }
        if (box->x2 >= right) {
            ry = box->y2;
            if (ry >= bottom)
                break;
            rx = left;
        } else {
            break;
        }
    }
    if (!partIn)
        return RectangleOut;
    return ry < bottom ? RectanglePart : RectangleIn;
}

} // namespace hx
