// The band region engine: set algebra on pixel areas stored as boxes in horizontal bands.
// A region record owns one box array (raw memory, grown and trimmed by reallocation); the caller
// owns the record and destroys it with ZDestroyRegion. Every set operation is one merge pass over
// both operands band by band; a destination may be the same record as either source.
// No threads, no locks: different records may be used on different threads at once, one record
// by one thread at a time. Allocation failures are never reported: a failed result array leaves
// the destination empty, a failed growth drops boxes, a failed copy leaves the destination as it
// was; every record stays safe to use and destroy.
//
// Invariants of every result: boxes non-empty; bands (same y1, same y2) top to bottom, not
// overlapping; boxes of a band left to right, neither overlapping nor touching; vertically
// adjacent bands with identical x spans are merged; extents are the bounding box (all 0 when
// empty); capacity >= 1.
#pragma once

#include <cstdint>

namespace hx {

// Note the field order: x1, x2, y1, y2 (not the order of hx::Rect). x2 and y2 are exclusive.
struct Box {
    int32_t x1;
    int32_t x2;
    int32_t y1;
    int32_t y2;

    bool operator==(Box const&) const = default;
};

struct _ZRegion {
    int64_t capacity;
    int64_t count;
    Box* boxes;
    Box extents;
};

// Origin and size with 16-bit fields; coordinates passing through it are reduced to 16 bits.
struct ZRectangle {
    int16_t x;
    int16_t y;
    uint16_t width;
    uint16_t height;
};

// Empty region with room for one box. Null only when memory is exhausted.
_ZRegion* ZCreateRegion();
int ZDestroyRegion(_ZRegion* r);

int ZUnionRegion(_ZRegion* a, _ZRegion* b, _ZRegion* dest);
int ZIntersectRegion(_ZRegion* a, _ZRegion* b, _ZRegion* dest);
int ZSubtractRegion(_ZRegion* minuend, _ZRegion* subtrahend, _ZRegion* dest);
int ZXorRegion(_ZRegion* a, _ZRegion* b, _ZRegion* dest);

// Coordinates wrap modulo 2^32 instead of overflowing.
int ZOffsetRegion(_ZRegion* r, int dx, int dy);

// Every horizontal run loses |dx| pixels at each end (gains them for negative dx), then every
// vertical run likewise for dy.
int ZShrinkRegion(_ZRegion* r, int dx, int dy);

// 0 and no change for a zero width or height.
int ZUnionRectWithRegion(ZRectangle* rect, _ZRegion* src, _ZRegion* dest);
int ZClipBox(_ZRegion* r, ZRectangle* out);

bool ZEmptyRegion(_ZRegion* r);
// Same boxes; two empty regions are equal whatever their extents.
bool ZEqualRegion(_ZRegion* a, _ZRegion* b);
// a equals b moved by (dx, dy).
bool ZEqualRegionWOffset(_ZRegion* a, _ZRegion* b, int dx, int dy);
bool ZPointInRegion(_ZRegion* r, int x, int y);

enum { RectangleOut = 0, RectangleIn = 1, RectanglePart = 2 };
int ZRectInRegion(_ZRegion* r, int x, int y, unsigned width, unsigned height);

// dest becomes a copy of src (boxes and extents); nothing when both are the same record.
void miRegionCopy(_ZRegion* dest, _ZRegion* src);

// Makes room for at least n boxes, keeping the boxes held. False when memory is exhausted
// (the record is then unchanged).
bool ZReserveBoxes(_ZRegion* r, int64_t n);

} // namespace hx
