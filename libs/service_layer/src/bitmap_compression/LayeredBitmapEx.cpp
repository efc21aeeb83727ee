/*
 * Keeps a bitmap as a stack of layers, each a row-major array of owned tile pointers over one grid
 * size, mSize, that all layers share. A layer's array is made when it is first needed, and a null
 * slot means that the layer has no tile there. Resize and PreserveWorkSize change the grid, while
 * SetTile, Update, Clone and gather put tiles into slots and free or reuse what was there. The
 * counting, hashing and comparing methods only read the slots, mostly after clipping their
 * rectangle to the grid. Since the tiles are raw pointers, an array may be dropped only after its
 * tiles were deleted or moved out, and mSize must match the arrays whenever they are indexed.
 */
#include "bitmap_compression/LayeredBitmapEx.h"

#include "bitmap_compression/JpegTranscode.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/ReferenceTile.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/Crc.h"
#include "mem/StatBitArray.h"

#include <algorithm>

namespace service::bmp_processing {

namespace {

// Marks a palette index that no move touches in the table UpdatePalette hands to the tiles.
constexpr uint32_t cNoRemap = 0xFFFFFFFF;

hx::Rectlist rectsOf(hx::Region const& region)
{
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    return rects;
}

// The tile rows and columns of rect that lie inside a grid of size.
hx::Rect clipToGrid(hx::Rect const& rect, hx::Point const& size)
{
    // On a 4 by 6 grid, { -2, 1, 5, 9 } becomes { 0, 1, 4, 6 }. After this, loops over the result
    // can index slots without a further check.
    hx::Rect r { std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, size.x),
        std::min(rect.bottom, size.y) };
    if (r.IsEmpty())
        return {};
    return r;
}

} // namespace

LayeredBitmapEx::LayeredBitmapEx(hx::Point const& size)
    : mPalette(cPaletteSize, 0)
{
    mBackgroundTile.mPixels.fill(mBackgroundColor);
    gSharedCoder.Init();
    // No layer has an array yet, so this only records the size; arrays follow when the first tile
    // or request for a layer comes.
    Resize(size);
}

LayeredBitmapEx::~LayeredBitmapEx()
{
    // Going to size zero deletes each layer's tiles, which the destructors of the pointer arrays
    // would not do.
    Resize(hx::Point {});
}

void LayeredBitmapEx::checkUse([[maybe_unused]] char const* entry) const
{
    // With a guard, what counts is that its write lock is held; without one, the check falls to
    // checkThread.
    if (mGuard)
        HX_CHECK_WRITE_LOCKED(*mGuard, entry);
    else
        checkThread(entry);
}

bool LayeredBitmapEx::isAcceptedSize(int64_t width, int64_t height)
{
    // The 64-bit parameters keep the product from overflowing: 65536 by 65536 would wrap to 0 in
    // 32 bits and pass. Zero is accepted, as it is how a bitmap is emptied.
    return width >= 0 && height >= 0 && width * height <= cMaxGridTiles;
}

MicroTile* LayeredBitmapEx::getTile(hx::Point const& pos, LAYER layer) const
{
    // Null stands for a layer without an array, a position outside the grid and an empty slot
    // alike. A tile that is returned still belongs to the bitmap.
    if (!isAllocated(layer) || !inside(pos))
        return nullptr;
    return slot(layer, pos);
}

bool LayeredBitmapEx::Resize(hx::Point const& size)
{
    if (size == mSize)
        return true;
    if (!isAcceptedSize(size.x, size.y))
        return false;
    // Both Allocate and Delete walk the old arrays by mSize, so the new size may be stored only
    // after the loop. A size with a zero side drops the arrays altogether, and a refused size has
    // changed nothing by now.
    for (int k = 0; k < cLayers; ++k) {
        LAYER const layer = LAYER(k);
        if (!isAllocated(layer))
            continue;
        if (size.x != 0 && size.y != 0)
            Allocate(layer, size);
        else
            Delete(layer);
    }
    mSize = size;
    return true;
}

void LayeredBitmapEx::Allocate(LAYER layer, hx::Point const& size)
{
    // make_unique sets every slot to null, so positions new to the grid start without a tile.
    auto fresh = std::make_unique<MicroTile*[]>(size_t(size.x) * size_t(size.y));
    if (std::unique_ptr<MicroTile*[]> old = std::move(mTiles[size_t(layer)])) {
        // The old layout is read with the old size: Resize stores the new one afterwards.
        for (int32_t j = 0; j < mSize.y; ++j) {
            // Going from 4 by 3 to 6 by 2, the tile at column 1, row 1 moves from index 5 to index
            // 7. Row 2 has kept = 0, so all its tiles are deleted; no surviving tile is copied,
            // only its pointer.
            int32_t const kept = j < size.y ? std::min(mSize.x, size.x) : 0;
            MicroTile** row = &old[size_t(j) * size_t(mSize.x)];
            for (int32_t i = 0; i < mSize.x; ++i) {
                if (i < kept)
                    fresh[size_t(j) * size_t(size.x) + size_t(i)] = row[i];
                else
                    MicroTile::Delete(row[i]);
            }
        }
    }
    mTiles[size_t(layer)] = std::move(fresh);
}

void LayeredBitmapEx::deleteTiles(LAYER layer)
{
    MicroTile** tiles = mTiles[size_t(layer)].get();
    if (tiles == nullptr)
        return;
    for (size_t s = size_t(mSize.x) * size_t(mSize.y); s-- > 0;) {
        MicroTile::Delete(tiles[s]);
        // The array outlives this call when the caller is ClearContent, so a slot must not keep
        // the pointer to a deleted tile.
        tiles[s] = nullptr;
    }
}

void LayeredBitmapEx::Delete(LAYER layer)
{
    if (!isAllocated(layer))
        return;
    // The tiles go first: once the array is reset, nothing points to them any more.
    deleteTiles(layer);
    mTiles[size_t(layer)].reset();
}

bool LayeredBitmapEx::PreserveWorkSize(hx::Rect const& rect, LAYER layer)
{
    if (!rect.IsEmpty() && (rect.left < 0 || rect.top < 0 || rect.right > mSize.x || rect.bottom > mSize.y)) {
        // The grid grows only to the right and downwards and never shrinks. For a 10 by 10 grid, {
        // -2, 0, 12, 5 } gives 12 by 10; the two columns left of zero stay outside, and callers
        // have to clip them.
        if (!Resize(hx::Point { std::max(mSize.x, rect.right), std::max(mSize.y, rect.bottom) }))
            return false;
    }
    // A layer value of cLayers or more asks for the size alone. An empty rectangle skips the
    // resizing but still gets its layer allocated.
    if (layer < cLayers && !isAllocated(layer))
        Allocate(layer, mSize);
    return true;
}

bool LayeredBitmapEx::PreserveWorkSize(hx::Point const& size, LAYER layer)
{
    if (size.x > 0 && size.y > 0 && (mSize.x < size.x || mSize.y < size.y)) {
        // Each side grows on its own: a 10 by 4 grid asked for 6 by 8 becomes 10 by 8.
        if (!Resize(hx::Point { std::max(mSize.x, size.x), std::max(mSize.y, size.y) }))
            return false;
    }
    if (layer < cLayers && !isAllocated(layer))
        Allocate(layer, mSize);
    return true;
}

void LayeredBitmapEx::SetTile(hx::Point const& pos, LAYER layer, MicroTile* tile)
{
    // Storing null never creates an array, since a missing layer already reads as empty.
    if (!isAllocated(layer) && tile != nullptr)
        Allocate(layer, mSize);
    if (!isAllocated(layer))
        return;
    MicroTile*& s = slot(layer, pos);
    // The bitmap takes ownership of tile and frees the one it replaces, so tile must not be the
    // pointer already in this slot. The position is not checked here: it must lie inside the grid.
    MicroTile::Delete(s);
    s = tile;
}

void LayeredBitmapEx::ClearContent(LAYER layer)
{
    // Unlike Delete, this keeps the array, so the layer still counts as allocated and can be
    // refilled without a new one.
    deleteTiles(layer);
}

void LayeredBitmapEx::ClearContent()
{
    for (int k = 0; k < cLayers; ++k)
        deleteTiles(LAYER(k));
}

bool LayeredBitmapEx::isTileAllowed(hx::Point const& pos, hx::StatBitArray* pending, bool resetPending,
    hx::StatBitArray const* coarse, hx::StatBitArray* sent)
{
    if (!isTileAllowed(pos, pending ? &pending->grid() : nullptr, coarse, sent))
        return false;
    // The bit is cleared only after both masks let the tile through; a tile that coarse holds back
    // stays pending.
    if (pending != nullptr && resetPending)
        pending->Reset(pos.x, pos.y);
    return true;
}

bool LayeredBitmapEx::isTileAllowed(
    hx::Point const& pos, hx::BitArray const* pending, hx::StatBitArray const* coarse, hx::StatBitArray* sent)
{
    // Positions outside a mask read as clear, negative ones included.
    if (pending != nullptr && (pos.x < 0 || pos.y < 0 || !pending->get(unsigned(pos.x), unsigned(pos.y))))
        return false;
    // One coarse bit stands for 3 by 3 tiles: position (7, 4) reads bit (2, 1). The sign is tested
    // before the division because -1 / 3 is 0 and would read the first bit.
    if (coarse != nullptr && (pos.x < 0 || pos.y < 0 || !coarse->get(unsigned(pos.x / 3), unsigned(pos.y / 3))))
        return false;
    if (sent != nullptr)
        sent->Set(unsigned(pos.x), unsigned(pos.y));
    return true;
}

unsigned LayeredBitmapEx::GetNumberTiles(
    hx::Rect const& rect, LAYER from, LAYER to, hx::StatBitArray const* pending, hx::StatBitArray const* coarse) const
{
    unsigned n = 0;
    hx::Rect const r = clipToGrid(rect, mSize);
    // The layers run from `from` up to but not including `to`, and a position with tiles in two of
    // them counts twice. Passing null for sent keeps the count free of side effects.
    for (int k = from; k < to && k < cLayers; ++k) {
        if (!isAllocated(LAYER(k)))
            continue;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (slot(LAYER(k), { x, y }) != nullptr
                    && isTileAllowed({ x, y }, pending ? &pending->grid() : nullptr, coarse, nullptr))
                    ++n;
    }
    return n;
}

unsigned LayeredBitmapEx::GetNumberTiles(
    hx::Region const& region, LAYER from, LAYER to, hx::StatBitArray const*, hx::StatBitArray const*) const
{
    unsigned n = 0;
    for (hx::Rect const& rect : rectsOf(region))
        n += GetNumberTiles(rect, from, to, nullptr, nullptr);
    return n;
}

unsigned LayeredBitmapEx::GetNumberTiles(hx::Rect const& rect, COLOR_GROUP from, COLOR_GROUP to) const
{
    if (from < 0 || to < 0 || from > 8 || to > 8)
        return 0;
    // One counter for each kind from 0 to 8, indexed by GetType. The check above also keeps from
    // and to inside ColorGroupToLayer.
    std::array<unsigned, 9> perKind {};
    hx::Rect const r = clipToGrid(rect, mSize);
    for (int k = ColorGroupToLayer[size_t(from)]; k < ColorGroupToLayer[size_t(to)]; ++k) {
        if (!isAllocated(LAYER(k)))
            continue;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (MicroTile const* tile = slot(LAYER(k), { x, y }))
                    ++perKind[size_t(tile->GetType())];
    }
    // Tiles are counted under their own kind first, because a visited layer may hold kinds outside
    // the range; only from to to - 1 are added up.
    unsigned n = 0;
    for (int kind = from; kind < to; ++kind)
        n += perKind[size_t(kind)];
    return n;
}

std::pair<hx::Rect, unsigned long> LayeredBitmapEx::GetRectWithNumberTiles(
    hx::Rect const& rect, LAYER from, LAYER to, unsigned long n) const
{
    unsigned long count = 0;
    for (int32_t row = rect.top; row < rect.bottom; ++row) {
        count += GetNumberTiles(hx::Rect { rect.left, row, rect.right, row + 1 }, from, to, nullptr, nullptr);
        if (count >= n)
            return { hx::Rect { rect.left, rect.top, rect.right, row }, count };
    }
    // The rows ran out before count reached n: the rectangle comes back whole, with the number of
    // tiles found.
    return { rect, count };
}

void LayeredBitmapEx::GetDefinedRegion(hx::Rect const& rect, LAYER layer, hx::Region& out) const
{
    if (!isAllocated(layer))
        return;
    hx::Rect const r = clipToGrid(rect, mSize);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (slot(layer, { x, y }) != nullptr)
                out.AddRect(hx::Rect { x, y, x + 1, y + 1 });
}

bool LayeredBitmapEx::Contains(hx::BitArray const& mask) const
{
    for (hx::BitArray::iterator it({ 0, 0 }, mask); !it.atEnd(); ++it) {
        hx::Point const pos = *it;
        // A position beyond the grid is passed over rather than taken as missing, so a mask with
        // nothing inside the grid gives true.
        if (!inside(pos))
            continue;
        bool present = false;
        for (int k = 0; k < cLayers && !present; ++k)
            present = getTile(pos, LAYER(k)) != nullptr;
        if (!present)
            return false;
    }
    return true;
}

uint16_t LayeredBitmapEx::GetHash(LAYER layer, hx::Region const& region) const
{
    // One checksum runs through all the rectangles, so the result depends on their order. A layer
    // without an array gives the checksum's start value.
    hx::Crc16 crc;
    if (isAllocated(layer))
        for (hx::Rect const& rect : rectsOf(region))
            GetHash(crc, layer, rect);
    return crc.mValue;
}

void LayeredBitmapEx::GetHash(hx::Crc16& crc, LAYER layer, hx::Rect const& rect) const
{
    if (!isAllocated(layer))
        return;
    hx::Rect const r = clipToGrid(rect, mSize);
    // Row by row, left to right, is part of the result: another order would change the hash. Empty
    // slots add nothing.
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            if (MicroTile const* tile = slot(layer, { x, y }))
                tile->UpdateHash(crc);
}

int LayeredBitmapEx::SummarizePixels(PixelSummary& counts) const
{
    if (!isAllocated(PALETTE_LAYER))
        return 0;
    int n = 0;
    MicroTile* const* tiles = mTiles[PALETTE_LAYER].get();
    for (size_t s = size_t(mSize.x) * size_t(mSize.y); s-- > 0;)
        if (tiles[s] != nullptr)
            n += static_cast<PaletteBasedTile const*>(tiles[s])->SummarizePixels(counts);
    return n;
}

bool LayeredBitmapEx::CheckForDifference(
    hx::Point const& a, hx::Point const& b, hx::Region const& region, hx::Bitmap& bitmap, int margin, hx::Region& out)
{
    if (region.NumRects() == 0)
        return false;
    // Without reference tiles there is nothing to compare with, so the region's bounding box is
    // reported as different.
    if (!isAllocated(REFERENCE_LAYER)) {
        hx::Rect box = region.GetRgnBox();
        box.top -= margin;
        box.bottom += margin;
        out.AddRect(box);
        return true;
    }
    // Region and bitmap share one coordinate system; adding shift leads to the pixels of the tile
    // grid, and subtracting it leads back.
    hx::Point const shift = a - b;
    hx::Rect const bounds = bitmap.bounds();
    bool found = false;
    for (hx::Rect const& rect : rectsOf(region)) {
        hx::Rect const clipped = rect.Intersect(bounds);
        if (clipped.IsEmpty())
            continue;
        hx::Rect const onGrid { clipped.left + shift.x, clipped.top + shift.y, clipped.right + shift.x,
            clipped.bottom + shift.y };
        hx::Rect const tiles = onGrid.Snap({ cTileWidth, cTileHeight });
        for (int32_t ty = tiles.top; ty < tiles.bottom; ty += cTileHeight)
            for (int32_t tx = tiles.left; tx < tiles.right; tx += cTileWidth) {
                hx::Rect const tilePixels { tx, ty, tx + cTileWidth, ty + cTileHeight };
                hx::Rect const covered = tilePixels.Intersect(onGrid);
                if (covered.IsEmpty())
                    continue;
                hx::Point const pos { tx / cTileWidth, ty / cTileHeight };
                // Null for a position outside the grid as well as for an empty slot; both count as
                // a difference below.
                auto const* ref = static_cast<ReferenceTile const*>(getTile(pos, REFERENCE_LAYER));
                // Pixels of bitmap under the tile, in the tile's own coordinates.
                hx::Rect const inTile { covered.left - tx, covered.top - ty, covered.right - tx, covered.bottom - ty };
                // Where the tile's own pixel (0, 0) would lie in the bitmap. With 16-pixel tiles,
                // a shift of 10 and covered columns 16 to 30, the tile at tx = 16 has its origin
                // in bitmap column 6 and inTile columns 0 to 14. For a tile only partly covered
                // the origin can fall outside the bitmap, so only pixels of inTile may be read
                // from it. The pitch counts pixels, not bytes.
                unsigned int const* origin
                    = bitmap.row(0) + ptrdiff_t(ty - shift.y) * bitmap.pitch() + ptrdiff_t(tx - shift.x);
                if (ref != nullptr && ref->equals(origin, bitmap.pitch(), inTile))
                    continue;
                // Back in bitmap coordinates and widened by margin on all sides: covered columns
                // 16 to 30 with a shift of 10 and a margin of 2 give 4 to 22 before snapping.
                hx::Rect grown { covered.left - shift.x - margin, covered.top - shift.y - margin,
                    covered.right - shift.x + margin, covered.bottom - shift.y + margin };
                out.AddRect(grown.Snap({ cTileWidth, cTileHeight }));
                found = true;
            }
    }
    return found;
}

void LayeredBitmapEx::GetCurrentPalette(PaletteUpdate& update) const
{
    for (uint32_t i = 0; i < cPaletteSize; ++i)
        if (mPalette[i] != 0)
            update.mRunEntries[i] = mPalette[i];
}

SmartPtr<SortedPixelClouds> LayeredBitmapEx::GetAdaptivePalette()
{
    // Made on the first request; later calls hand out the same object.
    if (!mAdaptivePalette)
        mAdaptivePalette = SmartPtr<SortedPixelClouds>(new SortedPixelClouds(SortedPixelClouds::cPaletteCapacity));
    return mAdaptivePalette;
}

void LayeredBitmapEx::UpdatePalette(PaletteUpdate const& update)
{
    std::vector<unsigned int> remap(256, cNoRemap);
    for (auto const& [from, to] : update.mIndexMoves) {
        if (from >= cPaletteSize || to >= cPaletteSize)
            continue;
        // A move 5 to 9 gives entry 5 the colour of entry 9 and tells the tiles that index 5 is
        // now 9. Moves apply in their given order, so a later one reads what an earlier one wrote.
        mPalette[from] = mPalette[to];
        remap[from] = to;
    }
    // Explicit colours come after the moves and so win over them; for an index in both lists the
    // run entry is written last and stays.
    for (auto const* entries : { &update.mSingleEntries, &update.mRunEntries })
        for (auto const& [index, colour] : *entries)
            if (index < cPaletteSize)
                mPalette[index] = colour;
    if (!isAllocated(PALETTE_LAYER) || (update.mIndexMoves.empty() && update.mRunEntries.empty()))
        return;
    MicroTile* const* tiles = mTiles[PALETTE_LAYER].get();
    for (size_t s = size_t(mSize.x) * size_t(mSize.y); s-- > 0;)
        if (tiles[s] != nullptr)
            static_cast<PaletteBasedTile*>(tiles[s])->ExchangeColorTable(remap, mPalette);
}

void LayeredBitmapEx::Update(hx::Point const& offset, LayeredBitmapEx& source, hx::Rect const& rect, LAYER from,
    LAYER to, hx::BitArray const& mask)
{
    if (&source == this || from >= to)
        return;
    hx::Rect const target { rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y };
    // Only the grid is grown here; a layer gets its array below, when the first tile for it
    // arrives.
    if (!PreserveWorkSize(target, NO_LAYER))
        return;
    hx::Rect const r = clipToGrid(rect, source.mSize);
    for (int32_t y = r.bottom - 1; y >= r.top; --y)
        for (int32_t x = r.right - 1; x >= r.left; --x) {
            if (!mask.get(unsigned(x), unsigned(y)))
                continue;
            hx::Point const dest { x + offset.x, y + offset.y };
            // Growing never reaches negative positions, so with a negative offset some targets can
            // still lie outside.
            if (!inside(dest))
                continue;
            for (int k = from; k < to && k < cLayers; ++k) {
                LAYER const layer = LAYER(k);
                if (!source.isAllocated(layer)) {
                    // The target is made to match the source, and a layer the source lacks
                    // therefore clears the target's tile too.
                    if (isAllocated(layer)) {
                        MicroTile::Delete(slot(layer, dest));
                        slot(layer, dest) = nullptr;
                    }
                    continue;
                }
                MicroTile*& from_ = source.slot(layer, { x, y });
                if (!isAllocated(layer) && from_ != nullptr)
                    Allocate(layer, mSize);
                if (isAllocated(layer)) {
                    MicroTile::Delete(slot(layer, dest));
                    // The tile itself moves: clearing the source slot leaves it with a single
                    // owner. An empty source slot passes on its null and so empties the target.
                    slot(layer, dest) = from_;
                    from_ = nullptr;
                }
            }
        }
}

void LayeredBitmapEx::Update(hx::Point const& offset, LayeredBitmapEx& source, hx::Region const& region, LAYER from,
    LAYER to, hx::BitArray const& mask)
{
    // The rectangles must not overlap: a second visit would find the source slot already emptied
    // and delete the tile just moved.
    for (hx::Rect const& rect : rectsOf(region))
        Update(offset, source, rect, from, to, mask);
}

void LayeredBitmapEx::Clone(LayeredBitmapEx const& source, hx::Rect const& rect)
{
    int32_t const w = rect.right - rect.left;
    int32_t const h = rect.bottom - rect.top;
    if (w > 0 && h > 0 && (mSize.x < w || mSize.y < h)) {
        if (!Resize(hx::Point { std::max(mSize.x, w), std::max(mSize.y, h) }))
            return;
    }
    hx::Rect const r = clipToGrid(rect, source.mSize);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            for (int k = 0; k < cLayers; ++k) {
                LAYER const layer = LAYER(k);
                MicroTile const* tile = source.getTile({ x, y }, layer);
                // The rectangle's corner lands on (0, 0): for { 4, 2, 8, 6 }, tile (5, 3) goes to
                // (1, 1). Empty source slots are skipped, so a tile already at such a target
                // stays.
                hx::Point const dest { x - rect.left, y - rect.top };
                if (tile == nullptr || !inside(dest))
                    continue;
                SetTile(dest, layer, tile->Clone());
            }
}

bool LayeredBitmapEx::equals(LayeredBitmapEx const& other, LAYER from, LAYER to) const
{
    if (mSize != other.mSize)
        return false;
    // The whole-tile mask: every kind then compares all its pixels (a true-colour tile would
    // call any two tiles equal under an empty one).
    TileMask const& whole = TileMask::g_allSet;
    for (size_t s = size_t(mSize.x) * size_t(mSize.y); s-- > 0;)
        for (int k = from; k < to && k < cLayers; ++k) {
            // A layer without an array compares like one whose slots are all empty.
            MicroTile const* mine = mTiles[size_t(k)] ? mTiles[size_t(k)][s] : nullptr;
            MicroTile const* theirs = other.mTiles[size_t(k)] ? other.mTiles[size_t(k)][s] : nullptr;
            if ((mine == nullptr) != (theirs == nullptr))
                return false;
            if (mine != nullptr && !mine->equals(*theirs, whole))
                return false;
        }
    return true;
}

void LayeredBitmapEx::gather(hx::Rect const& rect, LAYER source, LAYER target, COLOR_GROUP targetKind,
    std::vector<MicroTile const*>& from, std::vector<MicroTile*>& to)
{
    hx::Rect const r = clipToGrid(rect, mSize);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            // Slots are read without checks, so both layers must be allocated and the grid must be
            // at its final size before this runs.
            MicroTile const* tile = slot(source, { x, y });
            if (tile == nullptr)
                continue;
            MicroTile*& made = slot(target, { x, y });
            if (made == nullptr)
                made = MicroTile::Create(targetKind);
            from.push_back(tile);
            to.push_back(made);
        }
}

hx::ErrorID LayeredBitmapEx::TranscodeTrueColor2Jpeg(hx::Rect const& rect)
{
    if (!isAllocated(TRUE_COLOR_LAYER))
        return hx::NoError;
    // Must come before gather, which writes into the DCT layer's slots.
    if (!PreserveWorkSize(rect, DCT_LAYER))
        return hx::hx_WrongParameter;
    std::vector<MicroTile const*> from;
    std::vector<MicroTile*> to;
    gather(rect, TRUE_COLOR_LAYER, DCT_LAYER, DCT, from, to);
    std::vector<TrueColorTile const*> pixels(from.size());
    std::vector<DctTile*> coefficients(to.size());
    // The casts hold because the true-colour layer contains only TrueColorTile objects and the DCT
    // layer only DctTile objects.
    std::transform(from.begin(), from.end(), pixels.begin(),
        [](MicroTile const* t) { return static_cast<TrueColorTile const*>(t); });
    std::transform(to.begin(), to.end(), coefficients.begin(), [](MicroTile* t) { return static_cast<DctTile*>(t); });
    // The namespace is needed: the member function of the same name would hide the free one.
    return bmp_processing::TranscodeTrueColor2Jpeg(pixels, coefficients);
}

hx::ErrorID LayeredBitmapEx::TranscodeJpeg2TrueColor(hx::Rect const& rect)
{
    if (!isAllocated(DCT_LAYER))
        return hx::NoError;
    if (!PreserveWorkSize(rect, TRUE_COLOR_LAYER))
        return hx::hx_WrongParameter;
    std::vector<MicroTile const*> from;
    std::vector<MicroTile*> to;
    // The same walk in the other direction: existing true-colour tiles are reused and overwritten,
    // and positions without a DCT tile are left alone.
    gather(rect, DCT_LAYER, TRUE_COLOR_LAYER, TRUE_COLOR, from, to);
    std::vector<DctTile const*> coefficients(from.size());
    std::vector<TrueColorTile*> pixels(to.size());
    std::transform(from.begin(), from.end(), coefficients.begin(),
        [](MicroTile const* t) { return static_cast<DctTile const*>(t); });
    std::transform(to.begin(), to.end(), pixels.begin(), [](MicroTile* t) { return static_cast<TrueColorTile*>(t); });
    return bmp_processing::TranscodeJpeg2TrueColor(coefficients, pixels);
}

} // namespace service::bmp_processing
