// service::bmp_processing::LayeredBitmapEx: the pixels of one shared window or screen as a grid of
// 16 by 16 tiles kept in four layers (palette, true colour, DCT, reference), one array of tile
// pointers per layer, allocated on first use. The bitmap owns every tile in its arrays; a tile
// leaves a slot only by MicroTile::Delete, by being moved into another bitmap (Update) or by being
// replaced. Positions, rectangles and regions are in tiles unless a pixel unit is named.
//
// The grid grows to hold what it is given and shrinks only through an explicit Resize. A grid is
// capped at cMaxGridTiles positions (the product taken in 64 bits): a size beyond that is refused
// and leaves the bitmap as it was, so that a peer cannot make us allocate without bound.
//
// It also writes and reads its layers in the binary tile format (LayeredBitmapTvx8.cpp) and the web
// format (LayeredBitmapWeb.cpp), and transcodes between its DCT and true-colour layers.
//
// Threads: belongs to the thread that made it and has no lock; the only shared state is the
// process-wide JPEG coder, which locks itself. A bitmap kept inside an object with a reader-writer
// lock is guarded by that lock instead (guardBy): any thread may use it while holding the lock's
// write side. Debug builds check the rule at the decoding and painting entries.
#pragma once

#include "ErrorID.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PixelClouds.h"
#include "bitmap_compression/TrueColorTile.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "policies/CallPolicy.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace hx {
class BitArray;
class Bitmap;
class ColorFilter;
class Crc16;
class Region;
class StatBitArray;
namespace mem {
class MemoryAtomList;
}
} // namespace hx

namespace service::bmp_processing {

class PaletteUpdate;

enum LAYER : int32_t {
    PALETTE_LAYER = 0,
    TRUE_COLOR_LAYER = 1,
    DCT_LAYER = 2,
    REFERENCE_LAYER = 3,
    NO_LAYER = 4,
};

class LayeredBitmapEx : public hx::SingleThreadPolicy {
public:
    using JpegCoder = bmp_processing::JpegCoder;
    static inline JpegCoder& gSharedCoder = bmp_processing::gSharedCoder;

    static constexpr int cLayers = 4;
    // The layer of each tile kind, indexed by COLOR_GROUP 0-8.
    static constexpr std::array<LAYER, 9> ColorGroupToLayer = { PALETTE_LAYER, PALETTE_LAYER, PALETTE_LAYER,
        PALETTE_LAYER, TRUE_COLOR_LAYER, TRUE_COLOR_LAYER, DCT_LAYER, REFERENCE_LAYER, NO_LAYER };
    // 4096 by 4096 tiles would be 65536 pixels square; a screen is far below.
    static constexpr int64_t cMaxGridTiles = int64_t(1) << 22;
    static constexpr uint32_t cPaletteSize = 255;

    explicit LayeredBitmapEx(hx::Point const& size);
    LayeredBitmapEx(LayeredBitmapEx const&) = delete;
    LayeredBitmapEx& operator=(LayeredBitmapEx const&) = delete;
    virtual ~LayeredBitmapEx();

    // From now on the caller must hold `lock`'s write side, on any thread, instead of being the
    // bitmap's thread. The lock outlives the bitmap (it is its owner's).
    void guardBy(hx::threading::ReaderWriterLockable const* lock) { mGuard = lock; }

    hx::Point const& size() const { return mSize; }
    bool isAllocated(LAYER layer) const { return layer < cLayers && mTiles[size_t(layer)] != nullptr; }
    // The tile at a position, null outside the grid or in an unallocated layer.
    MicroTile* getTile(hx::Point const& pos, LAYER layer) const;
    // Whether a size is one the grid may take (both sides 0 or more, the area within the cap).
    static bool isAcceptedSize(int64_t width, int64_t height);

    // False, nothing changed, for a size that is not accepted.
    bool Resize(hx::Point const& size);
    void Allocate(LAYER layer, hx::Point const& size);
    void Delete(LAYER layer);
    // Grows the grid to hold rect (never shrinks) and allocates the layer unless it is NO_LAYER.
    // False, nothing changed, when the grown size would not be accepted.
    bool PreserveWorkSize(hx::Rect const& rect, LAYER layer);
    bool PreserveWorkSize(hx::Point const& size, LAYER layer);

    // Takes ownership of tile (deleting the one it replaces); pos must lie inside the grid.
    void SetTile(hx::Point const& pos, LAYER layer, MicroTile* tile);
    void ClearContent(LAYER layer);
    void ClearContent();

    // The eligibility of a position in the tile walks: inside `pending` with its bit set (or no
    // pending mask), and its 3 by 3 block set in `coarse` (or no coarse mask). An allowed position
    // is cleared in pending (with resetPending) and set in sent.
    static bool isTileAllowed(hx::Point const& pos, hx::StatBitArray* pending, bool resetPending,
        hx::StatBitArray const* coarse, hx::StatBitArray* sent);
    static bool isTileAllowed(
        hx::Point const& pos, hx::BitArray const* pending, hx::StatBitArray const* coarse, hx::StatBitArray* sent);

    // Present tiles of layers [from, to) at the eligible positions of rect (rect inside the grid).
    unsigned GetNumberTiles(hx::Rect const& rect, LAYER from, LAYER to, hx::StatBitArray const* pending,
        hx::StatBitArray const* coarse) const;
    // The same over a region's rectangles; the masks are not consulted.
    unsigned GetNumberTiles(hx::Region const& region, LAYER from, LAYER to, hx::StatBitArray const* pending,
        hx::StatBitArray const* coarse) const;
    // Present tiles of the kinds [from, to) inside rect.
    unsigned GetNumberTiles(hx::Rect const& rect, COLOR_GROUP from, COLOR_GROUP to) const;
    // The top rows of rect up to (not including) the first row at which n tiles are reached, and
    // the count up to and including that row; rect and its total when n is never reached.
    std::pair<hx::Rect, unsigned long> GetRectWithNumberTiles(
        hx::Rect const& rect, LAYER from, LAYER to, unsigned long n) const;
    void GetDefinedRegion(hx::Rect const& rect, LAYER layer, hx::Region& out) const;
    // False when a set position of mask has a tile in no layer.
    bool Contains(hx::BitArray const& mask) const;
    uint16_t GetHash(LAYER layer, hx::Region const& region) const;
    void GetHash(hx::Crc16& crc, LAYER layer, hx::Rect const& rect) const;
    int SummarizePixels(PixelSummary& counts) const;
    // Pixel regions of bitmap whose tiles differ from the reference layer (pixel p of bitmap is
    // pixel p + a - b of the grid), each grown by margin and snapped to tiles, into out.
    bool CheckForDifference(hx::Point const& a, hx::Point const& b, hx::Region const& region, hx::Bitmap& bitmap,
        int margin, hx::Region& out);

    // Every used palette entry, for a receiver that joins late.
    void GetCurrentPalette(PaletteUpdate& update) const;
    SmartPtr<SortedPixelClouds> GetAdaptivePalette();
    // Index moves, then single and run entries; moves and runs also remap the palette tiles.
    // Indices outside the palette are ignored.
    void UpdatePalette(PaletteUpdate const& update);
    std::vector<unsigned int> const& palette() const { return mPalette; }

    // Moves the tiles of layers [from, to) at the set positions of mask inside rect from source
    // (another bitmap; rect inside its grid) to rect moved by offset, growing this grid.
    void Update(hx::Point const& offset, LayeredBitmapEx& source, hx::Rect const& rect, LAYER from, LAYER to,
        hx::BitArray const& mask);
    void Update(hx::Point const& offset, LayeredBitmapEx& source, hx::Region const& region, LAYER from, LAYER to,
        hx::BitArray const& mask);
    // Copies of source's tiles of rect to this bitmap's origin; empty source positions leave ours.
    void Clone(LayeredBitmapEx const& source, hx::Rect const& rect);
    bool equals(LayeredBitmapEx const& other, LAYER from, LAYER to) const;

    // Palette tiles over true-colour tiles (or the background colour) into target; `point` is the
    // pixel of this bitmap shown at the target's origin. Only inside the target's clip region.
    void Paint(hx::Bitmap& target, hx::Point const& point, hx::ColorFilter const& filter, unsigned int background);
    void PaintLayer(hx::Bitmap& target, LAYER layer) const;

    // The DCT tiles of rect as true-colour tiles and back (the source layer stays); nothing when
    // the source layer is absent.
    hx::ErrorID TranscodeTrueColor2Jpeg(hx::Rect const& rect);
    hx::ErrorID TranscodeJpeg2TrueColor(hx::Rect const& rect);

    // ---- binary tile format (LayeredBitmapTvx8.cpp)
    // Writes layer 0, 1 or 2 over region; answers the tiles written (0xFFFFFFFF from the
    // incremental writer when a DCT layer is missing).
    unsigned serialize_tvx8_format(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary, LAYER layer,
        hx::Region const& region, hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse,
        hx::StatBitArray* sent) const;
    unsigned SerializePaletteLayer(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
        hx::Region const& region, hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse,
        hx::StatBitArray* sent) const;
    unsigned SerializeTrueColorLayer(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
        hx::Region const& region, hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse,
        hx::StatBitArray* sent) const;
    unsigned serializeDctLayer(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
        hx::Region const& region, hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse,
        hx::StatBitArray* sent) const;
    unsigned SerializeIncrementalDctLayer(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
        LayeredBitmapEx const& reference, hx::Region const& region, int* changed, int* unchanged,
        hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse, hx::StatBitArray* sent);
    // Reads what the writers wrote, taking bytes from the front of both lists and setting changed
    // for every tile read. A malformed update (a stream that ends early, a kind, count or index
    // out of range, a region beyond the grid cap) is logged once and answered hx_WrongFormat or
    // dl_JPEG_Error; tiles read before the fault stay, nothing is read out of range.
    hx::ErrorID deserialize_tvx8_format(LAYER layer, hx::Region const& region, bool incremental,
        hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary, hx::BitArray& changed);
    hx::ErrorID DeserializePaletteLayer(hx::Region const& region, hx::mem::MemoryAtomList& primary,
        hx::mem::MemoryAtomList& secondary, hx::BitArray& changed);
    hx::ErrorID DeserializeTrueColorLayer(hx::Region const& region, hx::mem::MemoryAtomList& primary,
        hx::mem::MemoryAtomList& secondary, hx::BitArray& changed);
    hx::ErrorID deserializeDctLayer(hx::Region const& region, bool incremental, hx::mem::MemoryAtomList& primary,
        hx::mem::MemoryAtomList& secondary, hx::BitArray& changed);

    // ---- web format (LayeredBitmapWeb.cpp)
    // Layer 0 as an indexed PNG, 1 as an RGB PNG (signature and header into header, the rest into
    // data), 2 as one complete JPEG into data; nothing for an unallocated layer.
    void serialize_web_format(hx::mem::MemoryAtomList& header, hx::mem::MemoryAtomList& data, LAYER layer,
        hx::Rect const& rect, hx::BitArray const* mask) const;
    unsigned serializePaletteLayerAsPng(hx::mem::MemoryAtomList& header, hx::mem::MemoryAtomList& data,
        hx::Rect const& rect, hx::BitArray const* mask, hx::StatBitArray const* coarse, hx::StatBitArray* sent) const;
    unsigned serializeTrueColorLayerAsPng(hx::mem::MemoryAtomList& header, hx::mem::MemoryAtomList& data,
        hx::Rect const& rect, hx::BitArray const* mask, hx::StatBitArray const* coarse, hx::StatBitArray* sent) const;
    unsigned serializeDctLayer(
        bool withTables, hx::mem::MemoryAtomList& data, hx::Rect const& rect, hx::BitArray const* mask) const;
    // Layer 2 in the binary form; other layers nothing.
    hx::ErrorID deserialize_web_format(LAYER layer, hx::Region const& region, bool incremental,
        hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary, hx::BitArray& changed);
    // An 8-bit RGB or indexed PNG as wide as rect and at most as high into the true-colour tiles
    // of rect, band by band (changed is not touched). A refused image (damaged, of another size or
    // profile, rect beyond the grid or the largest image) is logged and answered hx_WrongFormat
    // before any tile is made; a row that does not decode ends the reading with its error, the
    // bands before it stay.
    hx::ErrorID deserializeTrueColorLayerFromPng(
        hx::Rect const& rect, hx::mem::MemoryAtomList& png, hx::BitArray& changed);
    // One JPEG of exactly rect's tiles into the DCT tiles of rect, tile (x, y) of rect from the
    // image's tile (x - left, y - top); an error (logged) for any other image.
    hx::ErrorID deserializeDctLayer(hx::Rect const& rect, bool incremental, hx::mem::MemoryAtomList& jpeg);

private:
    MicroTile*& slot(LAYER layer, hx::Point const& pos) const
    {
        return mTiles[size_t(layer)][size_t(pos.y) * size_t(mSize.x) + size_t(pos.x)];
    }
    bool inside(hx::Point const& pos) const { return pos.x >= 0 && pos.y >= 0 && pos.x < mSize.x && pos.y < mSize.y; }
    // Frees every tile of the layer, last slot first; the array stays.
    void deleteTiles(LAYER layer);
    // The DCT writers: values, or differences against reference's tiles where it has one.
    unsigned writeDct(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
        LayeredBitmapEx const* reference, hx::Region const& region, int* changed, int* unchanged,
        hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse, hx::StatBitArray* sent) const;
    void gather(hx::Rect const& rect, LAYER source, LAYER target, COLOR_GROUP targetKind,
        std::vector<MicroTile const*>& from, std::vector<MicroTile*>& to);

    std::array<std::unique_ptr<MicroTile*[]>, cLayers> mTiles;
    hx::Point mSize;
    TrueColorTile mBackgroundTile;
    unsigned int mBackgroundColor = 0xFFFFFF;
    DctTile mEmptyDctTile;
    std::vector<unsigned int> mPalette;
    SmartPtr<SortedPixelClouds> mAdaptivePalette;
    std::vector<unsigned int> mRowBuffer;
    unsigned mPaintCalls = 0;
    hx::threading::ReaderWriterLockable const* mGuard = nullptr;

    // The thread rule, or with a guard the lock rule (debug builds).
    void checkUse(char const* entry) const;
};

} // namespace service::bmp_processing
