// service::app_sharing::RefBitmap: one 16-bit cell per pixel of a drawing surface, remembering
// what was last copied there. A cell is 0 (nothing recorded), carries marker bits (bit 0: someone
// other than the content drew here, no colour copy touches it; bit 1: the same for the plain
// operations only, the transparency-aware ones overwrite it), is 2 (the transparent colour was
// copied here) or holds argb2ref of the copied colour (a hash with both marker bits clear, never
// below 4). The tile classifier's reference variant reads it to spot pixels drawn by others.
//
// Rows are the width rounded up to a multiple of 8 cells apart. Every operation cuts its
// rectangles to the map and the bitmaps it reads, so nothing is read or written outside them.
// Belongs to the thread that draws the surface; no lock. Starts empty; resize gives it a size.
#pragma once

#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hx {
class Bitmap;
class BitArray;
} // namespace hx

namespace service::app_sharing {

class RefBitmap : public hx::smart_ptr::Obj {
public:
    RefBitmap() = default;

    // Top byte of colour expected clear.
    static uint16_t argb2ref(unsigned color);
    // Display colour of a cell; the two integers are not used.
    static uint32_t toRgb(uint16_t cell, int, int);

    hx::Point const& size() const { return mSize; }
    // Cells from one row to the next.
    uint32_t stride() const { return mStride; }
    // No bounds check: the position lies inside the map.
    uint16_t cell(unsigned x, unsigned y) const { return mCells[size_t(y) * mStride + x]; }

    // New all-zero cells with the old content at the top-left; nothing when the size is the same.
    // Negative extents count as 0.
    void resize(hx::Point const& size);
    // area of from to position to, cut to both maps; from may be this map.
    void copy(hx::Point const& to, RefBitmap const& from, hx::Rect const& area);
    // Grows to need + margin when need lies outside; shrinks to exactly need when need + margin
    // is smaller (x first, then y) than the map.
    void lazy_resize(hx::Point const& need, unsigned margin);
    // Grows to the larger of both sizes + margin when need lies outside; never shrinks.
    void union_resize(hx::Point const& need, unsigned margin);

    void unchecked_fill(hx::Rect const& r, uint16_t value);
    void unchecked_and(hx::Rect const& r, uint16_t value);
    void unchecked_or(hx::Rect const& r, uint16_t value);
    void fill(hx::Rectlist const& rects, uint16_t value);
    // Each cell becomes (cell & mask) | bits.
    void set_bit_mask(hx::Rectlist const& rects, uint16_t mask, uint16_t bits);
    void unchecked_set_bit_mask(unsigned x, unsigned y, uint16_t mask, uint16_t bits);

    // Copies the colour hashes of area of from to position to. 0 when every cell was written,
    // 1 when some were kept for their markers, 2 when none was written.
    int ccCopy(
        hx::Point const& to, hx::Bitmap const& from, hx::Rect const& area, bool transparent, unsigned transparentColor);
    // The same for the 16 by 16 square of every set tile, read at the tile's pixels + offset;
    // true when any tile kept a marked cell.
    bool ccCopy(hx::BitArray const& tiles, hx::Bitmap const& from, hx::Point const& offset, bool transparent,
        unsigned transparentColor);

    // Over the pixels of a tile rectangle: 0 when no cell is marked (bit 0, or bit 0 or 1 unless
    // bit0Only), 1 when some are, 2 when all are; with clear, marked cells keep only their markers.
    int cleanUp(hx::Rect const& tiles, bool bit0Only, bool clear);
    // Whether an unmarked cell of area differs from what copying from's pixels would write.
    bool areaNeedUpdate(hx::Point const& at, hx::Bitmap const& from, hx::Rect const& area, bool transparent,
        unsigned transparentColor) const;
    // Sets the bit of every tile of tileRect (map and bitmap aligned) whose bit is clear and whose
    // square needs an update.
    void areaNeedUpdate(hx::BitArray& tiles, hx::Bitmap const& from, hx::Rect const& tileRect, bool transparent,
        unsigned transparentColor) const;

    // Display colours of area's cells into the bitmap at at, cut to both.
    void copyOut(hx::Bitmap const& into, hx::Point const& at, hx::Rect const& area) const;
    // "size: " and the size, at most 510 characters.
    std::string toString() const;

private:
    template <class Op> void forCells(hx::Rect const& r, Op op);
    uint16_t* rowPtr(int32_t y) { return mCells.data() + size_t(y) * mStride; }
    uint16_t const* rowPtr(int32_t y) const { return mCells.data() + size_t(y) * mStride; }

    std::vector<uint16_t> mCells;
    hx::Point mSize;
    uint32_t mStride = 0;
};

} // namespace service::app_sharing
