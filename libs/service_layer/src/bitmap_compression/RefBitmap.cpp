/*
 * Keeps a per-pixel record of the colours copied to a surface and tells which areas would change
 * if copied again. Callers size the map, put markers on cells with the fill and mask operations,
 * and record content with ccCopy, which passes over marked cells. areaNeedUpdate is the read-only
 * counterpart of ccCopy: both take the cells to skip from markMask and the value to store from
 * wanted, so the two must stay in step. cleanUp reports how far an area is marked and can drop the
 * hashes under the markers.
 */
#include "bitmap_compression/RefBitmap.h"

#include "graphic/Bitmap.h"
#include "graphic/BitmapResize.h"
#include "mem/BitArray.h"

#include <algorithm>
#include <cstring>

namespace service::app_sharing {

namespace {

constexpr uint16_t cMarkBit0 = 1;
constexpr uint16_t cMarkBits = 3;
constexpr uint16_t cTransparentCell = 2;
constexpr int cTile = 16;

hx::Point extent(hx::Bitmap const& bitmap)
{
    // A bitmap without a pitch counts as having no pixels, so clipping against it leaves nothing
    // to copy.
    return bitmap.pitch() ? hx::Point { bitmap.m_width, bitmap.m_height } : hx::Point {};
}

int32_t clampToInt(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A tile rectangle in pixels, cut to [0, limit).
hx::Rect tilesToPixels(hx::Rect const& tiles, hx::Point const& limit)
{
    // The products are formed in 64 bits so that large tile numbers saturate instead of
    // overflowing. With a limit of 40, tiles 1 to 3 become pixels 16 to 40, not 48.
    return hx::Rect { clampToInt(std::max<int64_t>(int64_t(tiles.left) * cTile, 0)),
        clampToInt(std::max<int64_t>(int64_t(tiles.top) * cTile, 0)),
        clampToInt(std::min<int64_t>(int64_t(tiles.right) * cTile, limit.x)),
        clampToInt(std::min<int64_t>(int64_t(tiles.bottom) * cTile, limit.y)) };
}

// What a colour copy writes for pixel p.
uint16_t wanted(uint32_t p, bool transparent, unsigned transparentColor)
{
    uint32_t const color = p & 0x00FFFFFFu;
    // The pixel's top byte is already masked off, so transparentColor matches only if its own top
    // byte is clear.
    if (transparent && color == transparentColor)
        return cTransparentCell;
    return RefBitmap::argb2ref(color);
}

// Cells a colour copy leaves alone.
uint16_t markMask(bool transparent)
{
    // A transparent copy may overwrite cells that hold cTransparentCell or carry bit 1, while a
    // plain copy leaves both alone.
    return transparent ? cMarkBit0 : cMarkBits;
}

} // namespace

uint16_t RefBitmap::argb2ref(unsigned color)
{
    // Black (0) gives x + (x >> 16) = 0x3a69860e, halved and masked to 0xc304. The mask clears the
    // two marker bits, and the minimum of 4 keeps a hash distinct from an empty cell. Colours of
    // 24 bits fold into 14, so differing hashes prove a change but equal ones do not prove the
    // same colour.
    uint32_t const x = color ^ 0x3a694ba5u;
    uint32_t const h = (uint32_t(x + (x >> 16)) >> 1) & 0xfffcu;
    return uint16_t(h < 4 ? 4 : h);
}

uint32_t RefBitmap::toRgb(uint16_t cell, int, int)
{
    if (cell == 0)
        return 0x7d1616;
    static constexpr uint32_t cBase[4] = { 0xffffff, 0xe8d8a0, 0xc4c3a2, 0x68756a };
    uint32_t const base = cBase[cell & cMarkBits];
    // The markers choose the tint and the rest of the low byte its brightness; the high byte plays
    // no part. Cell 0x84 has no markers and s = 132, giving 0x848484.
    uint32_t const s = cell & 0xfcu;
    if (s == 0)
        return base;
    uint32_t const r = ((base >> 16) & 0xff) * s / 255;
    uint32_t const g = ((base >> 8) & 0xff) * s / 255;
    uint32_t const b = (base & 0xff) * s / 255;
    return r << 16 | g << 8 | b;
}

void RefBitmap::resize(hx::Point const& size)
{
    hx::Point const next { std::max(size.x, 0), std::max(size.y, 0) };
    if (next == mSize)
        return;
    uint32_t const stride = (uint32_t(next.x) + 7u) & ~7u;
    std::vector<uint16_t> cells(size_t(stride) * size_t(next.y), 0);
    int32_t const w = std::min(mSize.x, next.x);
    int32_t const h = std::min(mSize.y, next.y);
    // rowPtr still uses the old mStride here, so the members may change only after the rows are
    // copied.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(cells.data() + size_t(y) * stride, rowPtr(y), size_t(w) * sizeof(uint16_t));
    mCells = std::move(cells);
    mSize = next;
    mStride = stride;
}

void RefBitmap::copy(hx::Point const& to, RefBitmap const& from, hx::Rect const& area)
{
    hx::Rect dst;
    hx::Rect src;
    hx::graphic::clip(dst, mSize, to, src, from.mSize, area);
    if (src.IsEmpty())
        return;
    size_t const bytes = size_t(src.Width()) * sizeof(uint16_t);
    int32_t const rows = src.Height();
    // Within one map the rows may overlap: walk away from the side being written.
    bool const upward = &from == this && dst.top > src.top;
    for (int32_t i = 0; i < rows; ++i) {
        // Moving rows 0 to 9 down by one must start with row 9, or row 1 would be overwritten
        // before it is read. Overlap within a single row is left to memmove.
        int32_t const r = upward ? rows - 1 - i : i;
        std::memmove(rowPtr(dst.top + r) + dst.left, from.rowPtr(src.top + r) + src.left, bytes);
    }
}

void RefBitmap::lazy_resize(hx::Point const& need, unsigned margin)
{
    // A need equal to the current size on either axis already counts as outside. The shrinking
    // branch is reached only when need is smaller on both axes, so resize(need) cannot enlarge the
    // map even where x alone decides the comparison.
    hx::Point const grown { hx::Point::wrap(int64_t(need.x) + margin), hx::Point::wrap(int64_t(need.y) + margin) };
    if (need.x >= mSize.x || need.y >= mSize.y)
        resize(grown);
    else if (grown < mSize)
        resize(need);
}

void RefBitmap::union_resize(hx::Point const& need, unsigned margin)
{
    // The margin goes onto both axes even if only one was too small: a 100 by 50 map with need 120
    // by 40 and margin 16 becomes 136 by 66.
    if (need.x < mSize.x && need.y < mSize.y)
        return;
    resize(hx::Point { hx::Point::wrap(int64_t(std::max(mSize.x, need.x)) + margin),
        hx::Point::wrap(int64_t(std::max(mSize.y, need.y)) + margin) });
}

template <class Op> void RefBitmap::forCells(hx::Rect const& r, Op op)
{
    // This single cut is what keeps the inner loop in bounds, since rowPtr checks nothing.
    hx::Rect const cut = r.Intersect(hx::Rect { 0, 0, mSize.x, mSize.y });
    if (cut.IsEmpty())
        return;
    for (int32_t y = cut.top; y < cut.bottom; ++y) {
        uint16_t* row = rowPtr(y);
        for (int32_t x = cut.left; x < cut.right; ++x)
            row[x] = op(row[x]);
    }
}

// The unchecked forms cut to the map too: a wrong rectangle costs nothing but stays in bounds.
void RefBitmap::unchecked_fill(hx::Rect const& r, uint16_t value)
{
    forCells(r, [value](uint16_t) { return value; });
}

void RefBitmap::unchecked_and(hx::Rect const& r, uint16_t value)
{
    forCells(r, [value](uint16_t c) { return uint16_t(c & value); });
}

void RefBitmap::unchecked_or(hx::Rect const& r, uint16_t value)
{
    forCells(r, [value](uint16_t c) { return uint16_t(c | value); });
}

void RefBitmap::fill(hx::Rectlist const& rects, uint16_t value)
{
    for (hx::Rect const& r : rects)
        unchecked_fill(r, value);
}

void RefBitmap::set_bit_mask(hx::Rectlist const& rects, uint16_t mask, uint16_t bits)
{
    // Rectangles that overlap do no harm, as applying the same mask and bits twice gives the same
    // cell. Mask 0xffff with bits 1 turns 0xc304 into 0xc305, adding a marker and keeping the
    // hash.
    for (hx::Rect const& r : rects)
        forCells(r, [mask, bits](uint16_t c) { return uint16_t((c & mask) | bits); });
}

void RefBitmap::unchecked_set_bit_mask(unsigned x, unsigned y, uint16_t mask, uint16_t bits)
{
    // Negative coordinates converted to unsigned become huge values and are rejected by the same
    // test.
    if (x >= unsigned(mSize.x) || y >= unsigned(mSize.y))
        return;
    uint16_t& c = rowPtr(int32_t(y))[x];
    c = uint16_t((c & mask) | bits);
}

int RefBitmap::ccCopy(
    hx::Point const& to, hx::Bitmap const& from, hx::Rect const& area, bool transparent, unsigned transparentColor)
{
    hx::Rect dst;
    hx::Rect src;
    hx::graphic::clip(dst, mSize, to, src, extent(from), area);
    if (src.IsEmpty())
        return 0;
    uint16_t const keep = markMask(transparent);
    size_t written = 0;
    size_t kept = 0;
    for (int32_t r = 0; r < src.Height(); ++r) {
        uint32_t const* pixels = from.row(src.top + r) + src.left;
        uint16_t* cells = rowPtr(dst.top + r) + dst.left;
        for (int32_t x = 0; x < src.Width(); ++x) {
            if (cells[x] & keep) {
                ++kept;
                continue;
            }
            cells[x] = wanted(pixels[x], transparent, transparentColor);
            ++written;
        }
    }
    // An area clipped to nothing and one written completely both give 0, so 0 does not prove that
    // anything was copied.
    if (kept == 0)
        return 0;
    return written == 0 ? 2 : 1;
}

bool RefBitmap::ccCopy(hx::BitArray const& tiles, hx::Bitmap const& from, hx::Point const& offset, bool transparent,
    unsigned transparentColor)
{
    bool anyKept = false;
    for (hx::BitArray::iterator it(hx::Point {}, tiles); !it.atEnd(); ++it) {
        hx::Point const tile = *it;
        hx::Point const at { tile.x * cTile, tile.y * cTile };
        hx::Point const pos = at + offset;
        // The offset applies only to the reading side; the cells written are those of the tile
        // itself.
        int const result = ccCopy(at, from,
            hx::Rect { pos.x, pos.y, hx::Point::wrap(int64_t(pos.x) + cTile), hx::Point::wrap(int64_t(pos.y) + cTile) },
            transparent, transparentColor);
        anyKept = anyKept || result != 0;
    }
    return anyKept;
}

int RefBitmap::cleanUp(hx::Rect const& tiles, bool bit0Only, bool clear)
{
    hx::Rect const r = tilesToPixels(tiles, mSize);
    if (r.IsEmpty())
        return 0;
    uint16_t const marks = bit0Only ? cMarkBit0 : cMarkBits;
    size_t marked = 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint16_t* row = rowPtr(y);
        for (int32_t x = r.left; x < r.right; ++x) {
            if ((row[x] & marks) == 0)
                continue;
            ++marked;
            // Both marker bits survive even with bit0Only, so 0xc305 becomes 1 and 0xc307 becomes
            // 3. Unmarked cells keep their hashes.
            if (clear)
                row[x] &= cMarkBits;
        }
    }
    if (marked == 0)
        return 0;
    // The comparison uses the area after cutting to the map, so a tile hanging over the edge can
    // still count as fully marked.
    return marked == size_t(r.Width()) * size_t(r.Height()) ? 2 : 1;
}

bool RefBitmap::areaNeedUpdate(hx::Point const& at, hx::Bitmap const& from, hx::Rect const& area, bool transparent,
    unsigned transparentColor) const
{
    hx::Rect dst;
    hx::Rect src;
    hx::graphic::clip(dst, mSize, at, src, extent(from), area);
    if (src.IsEmpty())
        return false;
    uint16_t const skip = markMask(transparent);
    for (int32_t r = 0; r < src.Height(); ++r) {
        uint32_t const* pixels = from.row(src.top + r) + src.left;
        uint16_t const* cells = rowPtr(dst.top + r) + dst.left;
        for (int32_t x = 0; x < src.Width(); ++x) {
            if (cells[x] & skip)
                continue;
            // True exactly when ccCopy with the same arguments would alter this cell.
            if (cells[x] != wanted(pixels[x], transparent, transparentColor))
                return true;
        }
    }
    return false;
}

void RefBitmap::areaNeedUpdate(hx::BitArray& tiles, hx::Bitmap const& from, hx::Rect const& tileRect, bool transparent,
    unsigned transparentColor) const
{
    // No real limit is needed here because clip cuts to the map and the bitmap below.
    hx::Rect const pixels = tilesToPixels(tileRect, hx::Point { INT32_MAX, INT32_MAX });
    hx::Rect dst;
    hx::Rect src;
    hx::graphic::clip(dst, mSize, hx::Point { pixels.left, pixels.top }, src, extent(from), pixels);
    if (src.IsEmpty())
        return;
    // The start is a multiple of 16, so the divisions below give exact tile numbers. The 64-bit
    // counters let the last step pass INT32_MAX without overflow.
    for (int64_t y = src.top; y < src.bottom; y += cTile) {
        for (int64_t x = src.left; x < src.right; x += cTile) {
            unsigned const tx = unsigned(x / cTile);
            unsigned const ty = unsigned(y / cTile);
            // Bits are only ever added, so results from several calls can gather in one array, and
            // tiles already set skip the pixel comparison.
            if (tiles.get(tx, ty))
                continue;
            hx::Point const at { int32_t(x), int32_t(y) };
            hx::Rect const square { at.x, at.y, clampToInt(x + cTile), clampToInt(y + cTile) };
            if (areaNeedUpdate(at, from, square, transparent, transparentColor))
                tiles.Set(tx, ty);
        }
    }
}

void RefBitmap::copyOut(hx::Bitmap const& into, hx::Point const& at, hx::Rect const& area) const
{
    hx::Rect dst;
    hx::Rect src;
    hx::graphic::clip(dst, extent(into), at, src, mSize, area);
    if (src.IsEmpty())
        return;
    for (int32_t r = 0; r < src.Height(); ++r) {
        uint16_t const* cells = rowPtr(src.top + r) + src.left;
        uint32_t* pixels = into.row(dst.top + r) + dst.left;
        // The pixels are written with a zero top byte, and cells with nothing recorded show as
        // 0x7d1616.
        for (int32_t x = 0; x < src.Width(); ++x)
            pixels[x] = toRgb(cells[x], 0, 0);
    }
}

std::string RefBitmap::toString() const
{
    std::string text = "size: " + mSize.toString();
    if (text.size() > 510)
        text.resize(510);
    return text;
}

} // namespace service::app_sharing
