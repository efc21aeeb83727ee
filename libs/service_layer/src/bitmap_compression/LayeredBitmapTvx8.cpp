// The binary tile format of a layered bitmap: per layer a primary stream of run pairs (which
// positions of the region's walk carry a tile) and a secondary stream of the tiles' payloads.
// The palette layer frames its payloads with kind headers and count bytes, the true-colour layer
// writes bare 512-byte payloads, the DCT layer counts its tiles per rectangle and sends them as
// abbreviated JPEG strips of up to 512 tiles. Readers bound everything they are given.
#include "bitmap_compression/LayeredBitmapEx.h"

#include "FullLog.h"
#include "bitmap_compression/ProcessTileFrequency.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "mem/StatBitArray.h"
#include "threading/Lockable.h"

#include <algorithm>
#include <limits>

namespace service::bmp_processing {

namespace {

constexpr uint8_t cHeaderBit = 0x80;
// A count byte holds the tiles that follow the first one of its group, so a group has at most 15
// tiles. Writer and reader both depend on this limit.
constexpr uint8_t cMaxGroupCount = 14;
constexpr unsigned cRefused = 0xFFFFFFFF;

hx::Rectlist walkRects(hx::Region const& region)
{
    // The streams carry no coordinates. Writers and readers each derive the positions from the
    // region through this function, so a change in the order or the splitting of the rectangles
    // changes the format.
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    return rects;
}

// Calls visit(pos) for every position of the walk, rectangles in band order, rows from the top,
// left to right. With counts, the walk of rectangle i ends after counts[i] positions for which
// visit answered true (none visited for 0). Stops early when visit's second answer is false.
template <class Visit> bool walk(hx::Rectlist const& rects, std::vector<uint32_t> const* counts, Visit visit)
{
    for (size_t i = 0; i < rects.size(); ++i) {
        hx::Rect const& r = rects[i];
        // Without counts the limit is too large to be reached and the whole rectangle is visited.
        // With a count of 2 and tiles at positions 1 and 4 of ten, the walk visits 0 to 4 and
        // leaves 5 to 9 alone, so no run pair has to describe them.
        uint64_t left = counts != nullptr ? (*counts)[i] : std::numeric_limits<uint64_t>::max();
        for (int32_t y = r.top; y < r.bottom && left > 0; ++y)
            for (int32_t x = r.left; x < r.right && left > 0; ++x) {
                auto const [active, go] = visit(hx::Point { x, y });
                if (!go)
                    return false;
                if (active)
                    --left;
            }
    }
    return true;
}

// The longest run of skipped positions a walk makes, the one it may end with included.
template <class Active>
uint64_t longestSkipRun(hx::Rectlist const& rects, std::vector<uint32_t> const* counts, Active isActive)
{
    // The run is not reset between rectangles, because a writer uses one sequence of run pairs for
    // the whole region and a gap may reach across a rectangle's edge.
    uint64_t run = 0;
    uint64_t longest = 0;
    walk(rects, counts, [&](hx::Point const& pos) {
        bool const active = isActive(pos);
        run = active ? 0 : run + 1;
        longest = std::max(longest, run);
        return std::pair { active, true };
    });
    return longest;
}

// Whether a writer's walk over the tiles of `layer` that pending and coarse let through would skip
// more positions in a row than a run pair holds; such a walk is logged and not written.
bool refuseLongSkip(LayeredBitmapEx const& bitmap, LAYER layer, hx::Rectlist const& rects,
    std::vector<uint32_t> const* counts, hx::StatBitArray const* pending, hx::StatBitArray const* coarse)
{
    // This is a rehearsal of the walk. It passes pending as a const grid and no sent mask, so no
    // bit changes; clearing bits here would make the real walk skip those tiles. Writers call it
    // before their first byte, so a refused layer leaves both lists and the masks as they were.
    uint64_t const run = longestSkipRun(rects, counts, [&](hx::Point const& pos) {
        return bitmap.getTile(pos, layer) != nullptr
            && LayeredBitmapEx::isTileAllowed(pos, pending ? &pending->grid() : nullptr, coarse, nullptr);
    });
    if (run <= ProcessTileFrequency::cMaxSkip)
        return false;
    HX_LOG(LogError) << "tile walk skips " << run << " positions in a row, more than a run pair holds; not written"
                     << std::endl;
    return true;
}

// Whether a writer's walk carries `tile` at pos: present and let through by the grids (which
// clears it in pending and sets it in sent). The run pairs note the answer either way.
bool carries(ProcessTileFrequency& runs, MicroTile const* tile, hx::Point const& pos, hx::StatBitArray* pending,
    bool resetPending, hx::StatBitArray const* coarse, hx::StatBitArray* sent)
{
    // Call this once per position, as it changes the masks and the runs. The null test comes
    // first, so a position without a tile keeps its pending bit and is not marked as sent.
    if (tile == nullptr || !LayeredBitmapEx::isTileAllowed(pos, pending, resetPending, coarse, sent)) {
        runs.skipped();
        return false;
    }
    runs.active();
    return true;
}

hx::ErrorID malformed(char const* layer, char const* what)
{
    HX_LOG(LogError) << "dropping " << layer << " update: " << what << std::endl;
    return hx::hx_WrongFormat;
}

// The region a reader may walk: inside the first quadrant and within the grid cap, with the
// layer's tiles made room for.
hx::ErrorID prepareRead(LayeredBitmapEx& bitmap, hx::Region const& region, LAYER layer, char const* name)
{
    // The grid starts at 0,0 and slot() checks no bounds, so the box must not begin below zero,
    // and its right and bottom edges are the size needed. PreserveWorkSize then judges the grown
    // grid: 4096 by 1024 and 8192 by 512 each just fit the cap, but together they need 8192 by
    // 1024 and are refused.
    hx::Rect const box = region.GetRgnBox();
    if (box.left < 0 || box.top < 0 || !LayeredBitmapEx::isAcceptedSize(box.right, box.bottom)
        || !bitmap.PreserveWorkSize(box, layer))
        return malformed(name, "region beyond the grid");
    return hx::NoError;
}

} // namespace

unsigned LayeredBitmapEx::serialize_tvx8_format(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
    LAYER layer, hx::Region const& region, hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse,
    hx::StatBitArray* sent) const
{
    // Also covers NO_LAYER, which isAllocated answers with false. An allocated reference layer
    // gets past this test and ends in the default case, as it has no written form.
    if (!isAllocated(layer))
        return 0;
    switch (layer) {
    case PALETTE_LAYER:
        return SerializePaletteLayer(primary, secondary, region, pending, resetPending, coarse, sent);
    case TRUE_COLOR_LAYER:
        return SerializeTrueColorLayer(primary, secondary, region, pending, resetPending, coarse, sent);
    case DCT_LAYER:
        return serializeDctLayer(primary, secondary, region, pending, resetPending, coarse, sent);
    default:
        return 0;
    }
}

unsigned LayeredBitmapEx::SerializePaletteLayer(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
    hx::Region const& region, hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse,
    hx::StatBitArray* sent) const
{
    if (!isAllocated(PALETTE_LAYER))
        return 0;
    hx::Rectlist const rects = walkRects(region);
    if (refuseLongSkip(*this, PALETTE_LAYER, rects, nullptr, pending, coarse))
        return 0;
    ProcessTileFrequency runs(primary, false);
    unsigned written = 0;
    // No tile has this kind, so the first tile written is preceded by a header.
    int previousKind = -1;
    // The open count byte: where it lies in the secondary list and how many tiles its group holds.
    hx::mem::MemoryAtomList::iterator countByte;
    uint8_t groupSize = 0;
    walk(rects, nullptr, [&](hx::Point const& pos) {
        auto const* tile = static_cast<PaletteBasedTile const*>(getTile(pos, PALETTE_LAYER));
        if (!carries(runs, tile, pos, pending, resetPending, coarse, sent))
            return std::pair { false, true };
        int const kind = tile->GetType();
        // A header frames just the one tile after it. Setting groupSize to 0 makes the next tile
        // of the same kind open a count byte, and the count byte of the earlier group keeps its
        // last value, which is already right.
        if (kind != previousKind) {
            uint8_t const header = uint8_t(cHeaderBit + kind);
            secondary.push_back(&header, 1);
            previousKind = kind;
            groupSize = 0;
        } else if (groupSize == 0 || groupSize == cMaxGroupCount + 1) {
            // Opens a group with a count of 0, which is correct if no further tile joins.
            // Seventeen tiles of one kind become a header with 1 tile, a count of 14 with 15
            // tiles, and a count of 0 with 1 tile.
            uint8_t const zero = 0;
            secondary.push_back(&zero, 1);
            countByte = secondary.end();
            countByte -= 1;
            groupSize = 1;
        } else {
            // The old groupSize equals the number of tiles after the group's first, this one
            // included, so it is the new count. The byte is rewritten for each tile because the
            // length of the group is not known in advance; writing through a copy keeps countByte
            // on its place.
            uint8_t const count = groupSize;
            hx::mem::MemoryAtomList::iterator at = countByte;
            at.write(&count, 1);
            ++groupSize;
        }
        tile->serialize(secondary);
        ++written;
        return std::pair { true, true };
    });
    // The run pairs learn only here that the walk is over, so this has to follow the last
    // position, skipped ones included.
    runs.finish();
    return written;
}

unsigned LayeredBitmapEx::SerializeTrueColorLayer(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
    hx::Region const& region, hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse,
    hx::StatBitArray* sent) const
{
    if (!isAllocated(TRUE_COLOR_LAYER))
        return 0;
    hx::Rectlist const rects = walkRects(region);
    if (refuseLongSkip(*this, TRUE_COLOR_LAYER, rects, nullptr, pending, coarse))
        return 0;
    ProcessTileFrequency runs(primary, false);
    unsigned written = 0;
    walk(rects, nullptr, [&](hx::Point const& pos) {
        auto const* tile = static_cast<TrueColorTile const*>(getTile(pos, TRUE_COLOR_LAYER));
        if (!carries(runs, tile, pos, pending, resetPending, coarse, sent))
            return std::pair { false, true };
        // No framing is needed: there is one kind of tile here and its payload has a fixed size,
        // so the run pairs alone tell the reader where each payload belongs.
        tile->serialize(secondary);
        ++written;
        return std::pair { true, true };
    });
    runs.finish();
    return written;
}

unsigned LayeredBitmapEx::serializeDctLayer(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
    hx::Region const& region, hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse,
    hx::StatBitArray* sent) const
{
    if (!isAllocated(DCT_LAYER))
        return 0;
    // Without a reference every tile is written with its full values, and there are no changed or
    // unchanged counts to report.
    return writeDct(primary, secondary, nullptr, region, nullptr, nullptr, pending, resetPending, coarse, sent);
}

unsigned LayeredBitmapEx::SerializeIncrementalDctLayer(hx::mem::MemoryAtomList& primary,
    hx::mem::MemoryAtomList& secondary, LayeredBitmapEx const& reference, hx::Region const& region, int* changed,
    int* unchanged, hx::StatBitArray* pending, bool resetPending, hx::StatBitArray const* coarse,
    hx::StatBitArray* sent)
{
    // A missing layer gets its own answer because 0 is an ordinary result, for a region with
    // nothing to send. A single tile missing from the reference is no obstacle; writeDct sends
    // that tile in full.
    if (!isAllocated(DCT_LAYER) || !reference.isAllocated(DCT_LAYER))
        return cRefused;
    return writeDct(primary, secondary, &reference, region, changed, unchanged, pending, resetPending, coarse, sent);
}

unsigned LayeredBitmapEx::writeDct(hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary,
    LayeredBitmapEx const* reference, hx::Region const& region, int* changed, int* unchanged, hx::StatBitArray* pending,
    bool resetPending, hx::StatBitArray const* coarse, hx::StatBitArray* sent) const
{
    // Held until the last strip is written, so that no other holder of this lock can use the
    // shared coder between two strips of one layer.
    hx::threading::ScopedLock lock(gSharedCoder);
    hx::Rectlist const rects = walkRects(region);
    std::vector<uint32_t> counts;
    // Counted before the walk, since the walk may clear pending bits, and with the same masks,
    // since each count is what ends its rectangle's walk. The reader needs the counts to know how
    // many tiles each strip holds.
    for (hx::Rect const& rect : rects)
        counts.push_back(GetNumberTiles(rect, DCT_LAYER, REFERENCE_LAYER, pending, coarse));
    if (refuseLongSkip(*this, DCT_LAYER, rects, &counts, pending, coarse))
        return 0;
    for (uint32_t n : counts) {
        // The bytes are laid out by hand, lowest first, so the stream does not depend on the
        // machine: 300 is written as 2C 01 00 00.
        uint8_t const le[4] = { uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24) };
        primary.push_back(le, 4);
    }
    // Must start after the counts: the reader takes all counts off the front of primary before it
    // reads a run pair. One object serves all rectangles, so a run may continue from one into the
    // next.
    ProcessTileFrequency runs(primary, false);
    unsigned written = 0;
    // Each rectangle's active tiles in walk order, sent in strips of up to 512.
    std::vector<std::pair<DctTile const*, DctTile const*>> strip;
    auto const sendStrip = [&] {
        if (strip.empty())
            return;
        // The delta copy is given pointers to both counters, so callers that pass none get local
        // ones whose totals are dropped.
        int dummyChanged = 0;
        int dummyUnchanged = 0;
        int* const c = changed != nullptr ? changed : &dummyChanged;
        int* const u = unchanged != nullptr ? unchanged : &dummyUnchanged;
        // The strip is coded as an image one tile high, in which column k is the k-th collected
        // tile.
        hx::ErrorID const result = gSharedCoder.WriteCoefficients(secondary, hx::Point { int(strip.size()), 1 }, false,
            [&strip, c, u](
                jvirt_barray_control* const* arrays, jpeg_compress_struct const& cinfo, int column, int row) {
                // Chosen per tile, so one strip may mix differences with full values.
                auto const [tile, was] = strip[size_t(column)];
                return was != nullptr ? tile->CopyOutDeltaCoeff(arrays, cinfo, was, column, row, c, u)
                                      : tile->CopyOutCoeff(arrays, cinfo, column, row);
            });
        if (result != hx::NoError)
            HX_LOG(LogError) << "DCT strip of " << strip.size() << " tiles not written: " << result << std::endl;
        strip.clear();
    };
    for (size_t i = 0; i < rects.size(); ++i) {
        // walk looks up its counts by the index of the rectangle in the list it is given, and here
        // that list has one entry. Walking the rectangles one by one gives a point at which to
        // send the rest of a strip.
        std::vector<uint32_t> const one { counts[i] };
        walk(hx::Rectlist { rects[i] }, &one, [&](hx::Point const& pos) {
            auto const* tile = static_cast<DctTile const*>(getTile(pos, DCT_LAYER));
            if (!carries(runs, tile, pos, pending, resetPending, coarse, sent))
                return std::pair { false, true };
            auto const* was
                = reference != nullptr ? static_cast<DctTile const*>(reference->getTile(pos, DCT_LAYER)) : nullptr;
            strip.emplace_back(tile, was);
            ++written;
            // Strips are full except for the last one of a rectangle, which is how the reader
            // splits the count again: 1300 tiles travel as 512, 512 and 276.
            if (strip.size() == JpegCoder::cMaxStripTiles)
                sendStrip();
            return std::pair { true, true };
        });
        // Sends the remainder, so that no strip spans two rectangles. After an exact multiple of
        // 512 the strip is empty and nothing is written.
        sendStrip();
    }
    runs.finish();
    return written;
}

hx::ErrorID LayeredBitmapEx::deserialize_tvx8_format(LAYER layer, hx::Region const& region, bool incremental,
    hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary, hx::BitArray& changed)
{
    switch (layer) {
    case PALETTE_LAYER:
        return DeserializePaletteLayer(region, primary, secondary, changed);
    case TRUE_COLOR_LAYER:
        return DeserializeTrueColorLayer(region, primary, secondary, changed);
    case DCT_LAYER:
        return deserializeDctLayer(region, incremental, primary, secondary, changed);
    // The other layers have no binary form; neither list is touched and the answer is success.
    default:
        return hx::NoError;
    }
}

hx::ErrorID LayeredBitmapEx::DeserializePaletteLayer(hx::Region const& region, hx::mem::MemoryAtomList& primary,
    hx::mem::MemoryAtomList& secondary, hx::BitArray& changed)
{
    checkUse("LayeredBitmapEx::DeserializePaletteLayer");
    // An empty primary list means no update, and the grid is left as it is. That differs from run
    // pairs that skip every position, which would empty the region's slots.
    if (primary.empty())
        return hx::NoError;
    if (hx::ErrorID const error = prepareRead(*this, region, PALETTE_LAYER, "palette"); error != hx::NoError)
        return error;
    ProcessTileFrequency runs(primary, true);
    // The kind carries over from tile to tile until a header changes it. This value counts only if
    // the stream opens with a count byte.
    int kind = SINGLE_COLOR;
    unsigned remaining = 0;
    // The visitor can only stop the walk, not leave the method, so the reason for stopping is kept
    // here and logged once after the walk.
    char const* fault = nullptr;
    walk(walkRects(region), nullptr, [&](hx::Point const& pos) {
        bool ok = true;
        bool const active = runs.next(&ok);
        if (!ok) {
            fault = "run pairs end before the walk";
            return std::pair { false, false };
        }
        MicroTile*& s = slot(PALETTE_LAYER, pos);
        // The update describes the whole region, so a skipped position means that there is no tile
        // now and the old one goes. Such a removal is not noted in changed.
        if (!active) {
            MicroTile::Delete(s);
            s = nullptr;
            return std::pair { false, true };
        }
        // While a group is open, its tiles follow each other with no framing byte between them.
        if (remaining > 0) {
            --remaining;
        } else {
            uint8_t framing = 0;
            if (!secondary.pop_front(&framing, 1)) {
                fault = "payloads end early";
                return std::pair { true, false };
            }
            // The top bit tells a header from a count. The bytes 82 and 03 stand before five tiles
            // of kind 2: the header brings one tile, the count brings one at once and leaves three
            // in remaining.
            if (framing & cHeaderBit) {
                kind = framing & 0x7F;
                // Tested before the cast and Create, so that no tile of another layer's kind gets
                // into a palette slot, where the code casts to PaletteBasedTile.
                if (kind > PALETTE_4BIT) {
                    fault = "tile kind outside the palette layer";
                    return std::pair { true, false };
                }
            } else {
                remaining = framing;
                if (remaining > cMaxGroupCount) {
                    fault = "count byte beyond a group";
                    return std::pair { true, false };
                }
            }
        }
        // The payload is read into a new tile first, and the slot's old tile is deleted only after
        // that has succeeded. A malformed payload therefore leaves the position as it was.
        auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(COLOR_GROUP(kind)));
        if (tile->deserialize(secondary, mPalette) != hx::NoError) {
            MicroTile::Delete(tile);
            fault = "malformed tile payload";
            return std::pair { true, false };
        }
        MicroTile::Delete(s);
        s = tile;
        changed.Set(unsigned(pos.x), unsigned(pos.y));
        return std::pair { true, true };
    });
    return fault != nullptr ? malformed("palette", fault) : hx::NoError;
}

hx::ErrorID LayeredBitmapEx::DeserializeTrueColorLayer(hx::Region const& region, hx::mem::MemoryAtomList& primary,
    hx::mem::MemoryAtomList& secondary, hx::BitArray& changed)
{
    checkUse("LayeredBitmapEx::DeserializeTrueColorLayer");
    if (primary.empty())
        return hx::NoError;
    if (hx::ErrorID const error = prepareRead(*this, region, TRUE_COLOR_LAYER, "true-colour"); error != hx::NoError)
        return error;
    ProcessTileFrequency runs(primary, true);
    char const* fault = nullptr;
    walk(walkRects(region), nullptr, [&](hx::Point const& pos) {
        bool ok = true;
        bool const active = runs.next(&ok);
        if (!ok) {
            fault = "run pairs end before the walk";
            return std::pair { false, false };
        }
        MicroTile*& s = slot(TRUE_COLOR_LAYER, pos);
        if (!active) {
            MicroTile::Delete(s);
            s = nullptr;
            return std::pair { false, true };
        }
        // The size is tested here because the result of deserialize below is not looked at. It
        // also comes before Create, so a stream that ends early leaves no blank tile in an empty
        // slot.
        if (secondary.size() < TrueColorTile::cPayloadBytes) {
            fault = "payloads end early";
            return std::pair { true, false };
        }
        // A tile already in the slot is reused. The palette reader cannot do that, since its new
        // tile may be of a different kind.
        if (s == nullptr)
            s = MicroTile::Create(TRUE_COLOR);
        static_cast<TrueColorTile*>(s)->deserialize(secondary);
        changed.Set(unsigned(pos.x), unsigned(pos.y));
        return std::pair { true, true };
    });
    return fault != nullptr ? malformed("true-colour", fault) : hx::NoError;
}

hx::ErrorID LayeredBitmapEx::deserializeDctLayer(hx::Region const& region, bool incremental,
    hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary, hx::BitArray& changed)
{
    checkUse("LayeredBitmapEx::deserializeDctLayer");
    if (primary.empty())
        return hx::NoError;
    if (hx::ErrorID const error = prepareRead(*this, region, DCT_LAYER, "DCT"); error != hx::NoError)
        return error;
    hx::Rectlist const rects = walkRects(region);
    std::vector<uint32_t> counts;
    // All counts are read and checked before the first slot is touched, so a bad count leaves the
    // existing tiles unchanged.
    for (hx::Rect const& rect : rects) {
        uint8_t le[4];
        if (!primary.pop_front(le, 4))
            return malformed("DCT", "tile counts end early");
        uint32_t const n = uint32_t(le[0]) | uint32_t(le[1]) << 8 | uint32_t(le[2]) << 16 | uint32_t(le[3]) << 24;
        // Both sides are widened before multiplying so that the product cannot overflow. A
        // rectangle of 4 by 3 tiles accepts a count of up to 12.
        if (uint64_t(n) > uint64_t(rect.Width()) * uint64_t(rect.Height()))
            return malformed("DCT", "more tiles than the rectangle's positions");
        counts.push_back(n);
    }
    ProcessTileFrequency runs(primary, true);
    std::vector<hx::Point> targets;
    for (size_t i = 0; i < rects.size(); ++i) {
        uint32_t left = counts[i];
        hx::Rect const& r = rects[i];
        // pos lives outside the strip loop, so the next strip goes on right after the previous
        // strip's last tile.
        hx::Point pos { r.left, r.top };
        while (left > 0) {
            uint32_t const n = std::min<uint32_t>(left, JpegCoder::cMaxStripTiles);
            targets.clear();
            // The walk of this strip: on from where the last one stopped, up to its n-th tile.
            while (targets.size() < n && pos.y < r.bottom) {
                bool ok = true;
                bool const active = runs.next(&ok);
                if (!ok)
                    return malformed("DCT", "run pairs end before the walk");
                // A skipped position keeps its tile here, unlike in the palette and true-colour
                // readers. Positions after the rectangle's last counted tile are not walked, and
                // no run is read for them, which matches the writer.
                if (active)
                    targets.push_back(pos);
                if (++pos.x == r.right) {
                    pos.x = r.left;
                    ++pos.y;
                }
            }
            // Has to come before decoding, because the callback below uses the image's column as
            // an index into targets and needs n entries there.
            if (targets.size() < n)
                return malformed("DCT", "fewer active positions than tiles counted");
            hx::ErrorID const result = gSharedCoder.ReadCoefficients(secondary, n,
                [this, &targets, &changed, incremental](
                    jvirt_barray_control* const* arrays, jpeg_decompress_struct const& cinfo, int column) {
                    hx::Point const& at = targets[size_t(column)];
                    MicroTile*& s = slot(DCT_LAYER, at);
                    if (s == nullptr)
                        s = MicroTile::Create(DCT);
                    auto* tile = static_cast<DctTile*>(s);
                    // With incremental the coefficients are applied as differences to what the
                    // tile in the slot holds, so the sender's reference must match this bitmap.
                    // Without it the tile takes the values as they come.
                    bool const done = incremental ? tile->CopyInDeltaCoeff(arrays, cinfo, column)
                                                  : tile->CopyInCoeff(arrays, cinfo, column);
                    // Marked only once the tile has been copied in, so changed does not report a
                    // tile whose copy failed.
                    if (done)
                        changed.Set(unsigned(at.x), unsigned(at.y));
                    return done;
                });
            // Ends the whole update, as the later strips lie behind this one in the same list. The
            // coder's own error is passed on instead of hx_WrongFormat, and the strips already
            // read stay.
            if (result != hx::NoError) {
                HX_LOG(LogError) << "dropping DCT update: strip of " << n << " tiles unreadable: " << result
                                 << std::endl;
                return result;
            }
            left -= n;
        }
    }
    return hx::NoError;
}

} // namespace service::bmp_processing
