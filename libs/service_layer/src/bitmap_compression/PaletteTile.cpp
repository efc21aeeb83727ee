/*
 * Keeps palette tiles as small colour tables and carries them from classification to painting and
 * streaming. CopyIn enters the tile's clouds in the shared adaptive palette and notes their set
 * ids; FinishPaletteIndizes later swaps those ids for palette slots and fetches the colours.
 * Painting, comparing, serializing and summarizing read entries as palette indices, so they need a
 * finished tile, while the destructors handle both states through slotOf. Tiles read by
 * deserialize hold palette indices at once and take their colours from the palette passed in.
 */
#include "bitmap_compression/PaletteTile.h"

#include "bitmap_compression/TrueColorTile.h"
#include "mem/Crc.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>

namespace service::bmp_processing {

namespace {

constexpr unsigned cNoMove = 0xFFFFFFFF;
// An entry packs two values: the low 16 bits hold a set id or palette index, the high 16 bits a
// pixel count. 0x00400007 is 64 pixels of index 7. A tile has 256 pixels, so the count always
// fits.
constexpr uint32_t cLow = 0xFFFF;

uint32_t lowOf(uint32_t entry)
{
    return entry & cLow;
}
uint32_t countOf(uint32_t entry)
{
    return entry >> 16;
}

// An index past the end of the palette yields EMPTY_STAMP instead of reading out of bounds, so a
// palette shorter than the tile's indices is accepted.
uint32_t colourOf(std::vector<unsigned int> const& palette, uint32_t index)
{
    return index < palette.size() ? palette[index] : EMPTY_STAMP;
}

// Visits the pixels the one-buffer copy selects: all for a whole mask, none for an empty one.
template <class Visit> void forMasked(TileMask const& mask, Visit visit)
{
    if (mask.isWhole()) {
        for (int p = 0; p < cTilePixels; ++p)
            visit(p);
        return;
    }
    if (mask.isEmpty())
        return;
    for (int p = 0; p < cTilePixels; ++p)
        if (mask.test(p))
            visit(p);
}

// The slot a tile entry's low bits name: a palette index once finished, a set id while pending.
int slotOf(SortedPixelClouds const& adaptive, uint32_t low, bool pending)
{
    if (!pending)
        return int(low);
    PixelCloud const* owner = adaptive.cloudOfSet(int(low));
    // A set id that no cloud owns gives -1, which the destructors pass on to RemovePixels as the
    // slot.
    return owner != nullptr ? owner->mSlot : -1;
}

} // namespace

// ---- PaletteBasedTile

PaletteBasedTile::~PaletteBasedTile() = default;

// The adaptive palette is left out of the copy on purpose of the count: the pixels were entered
// once, for the original, and a clone holding the link would give them back a second time.
PaletteBasedTile::PaletteBasedTile(PaletteBasedTile const& other)
    : MicroTile(other)
    , mTransparentIndex(other.mTransparentIndex)
    , mNumEntries(other.mNumEntries)
    , mIndicesPending(other.mIndicesPending)
{
}

void PaletteBasedTile::CopyOut(unsigned int* dst, int stride, TileMask const& mask, hx::ColorFilter const&) const
{
    // Pixels are numbered row by row, so p = 35 is row 2, column 3 and lands at dst[2 * stride +
    // 3].
    forMasked(mask, [&](int p) { dst[(p / cTileWidth) * stride + p % cTileWidth] = colourAt(p); });
}

// ---- SingleColorTile

SingleColorTile::SingleColorTile(SingleColorTile const& other)
    : PaletteBasedTile(other)
    , hx::mem::CachingAllocator<SingleColorTile, 8, 32700>()
    , mColor(other.mColor)
    , mEntry(other.mEntry)
{
}

// The link is set only when CopyIn has inserted a cloud, so a tile that was read, cloned or left
// without a palette cloud gives nothing back. All 256 pixels go at once, since the tile has one
// colour.
SingleColorTile::~SingleColorTile()
{
    if (mSingleAdaptivePalette) {
        int const slot = slotOf(*mSingleAdaptivePalette, lowOf(uint32_t(mEntry)), mIndicesPending);
        mSingleAdaptivePalette->RemovePixels(slot, cTilePixels, mColor);
    }
}

// The pixels beneath are ignored because this kind has no transparent entry; the filter can still
// let the old destination pixel show through.
void SingleColorTile::CopyOut(unsigned int* dst, int dstStride, unsigned int const*, int, TileMask const& mask,
    hx::ColorFilter const& filter) const
{
    for (int p = 0; p < cTilePixels; ++p)
        if (mask.test(p)) {
            unsigned int& d = dst[(p / cTileWidth) * dstStride + p % cTileWidth];
            d = FilterAndBlend(mColor, d, filter);
        }
}

bool SingleColorTile::equals(MicroTile const& other, TileMask const&) const
{
    // Compares the colours and not the entries, so tiles naming different palette indices of the
    // same colour are equal. PaletteTile compares indices instead.
    return other.GetType() == SINGLE_COLOR && static_cast<SingleColorTile const&>(other).mColor == mColor;
}

MicroTile* SingleColorTile::Clone() const
{
    return new SingleColorTile(*this);
}

void SingleColorTile::UpdateHash(hx::Crc16& crc) const
{
    // The bytes are taken lowest first by shifting, which keeps the checksum the same whatever the
    // byte order of the machine.
    unsigned char const bytes[4]
        = { uint8_t(mColor), uint8_t(mColor >> 8), uint8_t(mColor >> 16), uint8_t(mColor >> 24) };
    crc.crc16_update(bytes, sizeof bytes);
}

void SingleColorTile::serialize(hx::mem::MemoryAtomList& out) const
{
    uint8_t const index = uint8_t(mEntry);
    out.push_back(&index, 1);
}

hx::ErrorID SingleColorTile::deserialize(hx::mem::MemoryAtomList& in, std::vector<unsigned int> const& palette)
{
    uint8_t index = 0;
    // The byte is only looked at here and removed after the check, so a refused index is still in
    // the buffer for the caller.
    if (!in.copy_front(&index, 1) || index >= PaletteUpdate::cPaletteSize)
        return hx::hx_WrongFormat;
    in.pop_front(1);
    mEntry = index;
    UpdateColorTable(palette);
    return hx::NoError;
}

void SingleColorTile::SerializeRow(hx::mem::MemoryAtomList& out, int) const
{
    uint8_t row[cTileWidth];
    std::fill(std::begin(row), std::end(row), uint8_t(mEntry));
    out.push_back(row, cTileWidth);
}

// The first palette cloud in key order gives the tile its entry and the loop stops there. mColor
// is not set here; it becomes valid in FinishPaletteIndizes.
void SingleColorTile::CopyIn(TrueColorTile*, PixelGrid const&, SmartPtr<SortedPixelClouds>& adaptive,
    SortedPixelClouds& tileClouds, unsigned int)
{
    for (auto const& [key, cloud] : tileClouds.mKeyMap) {
        if (cloud->mRating != PixelCloud::PALETTE_LAYER)
            continue;
        // Linked only once counted in: a tile without a palette cloud must not give back pixels
        // of whatever cloud owns set id 0.
        mSingleAdaptivePalette = adaptive;
        mEntry = adaptive->InsertPixelSet(*cloud);
        cloud->mTileIndex = 0;
        break;
    }
    mIndicesPending = true;
}

void SingleColorTile::ExchangeColorTable(
    std::vector<unsigned int> const& remap, std::vector<unsigned int> const& palette)
{
    uint32_t const low = lowOf(uint32_t(mEntry));
    // The entry stays as it is when the index lies outside remap, is marked as not moving, or
    // would move past the palette. The colour is looked up again in each of these cases.
    if (low < remap.size() && remap[low] != cNoMove && remap[low] < PaletteUpdate::cPaletteSize)
        mEntry = int32_t((uint32_t(mEntry) & ~cLow) | remap[low]);
    UpdateColorTable(palette);
}

void SingleColorTile::UpdateColorTable(std::vector<unsigned int> const& palette)
{
    mColor = colourOf(palette, lowOf(uint32_t(mEntry)));
}

int SingleColorTile::ExportColorTable(std::vector<unsigned int>& palette) const
{
    uint32_t const index = lowOf(uint32_t(mEntry));
    if (index < palette.size())
        palette[index] = mColor;
    return int(index);
}

void SingleColorTile::FinishPaletteIndizes()
{
    // Runs once per classification: after the flag is cleared the low half is a palette index, and
    // looking it up again as a set id would pick an unrelated cloud. A set without an owner
    // becomes cEmptyIndex with EMPTY_STAMP as its colour.
    if (mSingleAdaptivePalette && mIndicesPending) {
        PixelCloud const* owner = mSingleAdaptivePalette->cloudOfSet(int(lowOf(uint32_t(mEntry))));
        uint32_t const slot = owner != nullptr ? uint32_t(owner->mSlot) : cEmptyIndex;
        mEntry = int32_t((uint32_t(mEntry) & ~cLow) | slot);
        mColor = owner != nullptr ? owner->mPaletteColor : EMPTY_STAMP;
    }
    mIndicesPending = false;
}

int SingleColorTile::SummarizePixels(PixelSummary& counts) const
{
    uint32_t const index = lowOf(uint32_t(mEntry));
    if (index >= std::size(counts))
        return 0;
    // The colour is filled in only while the slot has none, so the first tile that can supply it
    // decides. This relies on a palette index also being the position in mClouds.
    if (counts[index].mColor == EMPTY_STAMP && mSingleAdaptivePalette && index < mSingleAdaptivePalette->mClouds.size())
        counts[index].mColor = mSingleAdaptivePalette->mClouds[index].mPaletteColor;
    counts[index].mCount += cTilePixels;
    return cTilePixels;
}

// ---- PaletteTile<G>

template <int G>
PaletteTile<G>::PaletteTile(PaletteTile const& other)
    : PaletteBasedTile(other)
    , hx::mem::CachingAllocator<PaletteTile<G>, 8, 32700>()
    , mIndices(other.mIndices)
    , mColors(other.mColors)
    , mEntries(other.mEntries)
{
}

template <int G> PaletteTile<G>::~PaletteTile()
{
    if (!mAdaptivePalette)
        return;
    // mNumEntries leaves out the transparent entry, so pixels that stayed in true colour are not
    // given back to a palette that never received them.
    for (int i = std::min(mNumEntries, cEntries) - 1; i >= 0; --i) {
        int const slot = slotOf(*mAdaptivePalette, lowOf(mEntries[size_t(i)]), mIndicesPending);
        mAdaptivePalette->RemovePixels(slot, int(countOf(mEntries[size_t(i)])), mColors[size_t(i)]);
    }
}

// Indices are packed from the top bit of each word downwards. With 4 bits, p = 9 starts at bit 36,
// which is word 1 with a shift of 32 - 4 - 4 = 24.
template <int G> unsigned int PaletteTile<G>::indexAt(int p) const
{
    int const bit = p * cBits;
    int const shift = 32 - cBits - bit % 32;
    return (mIndices[size_t(bit / 32)] >> shift) & (cEntries - 1);
}

template <int G> void PaletteTile<G>::setIndex(int p, unsigned int index)
{
    int const bit = p * cBits;
    int const shift = 32 - cBits - bit % 32;
    uint32_t& word = mIndices[size_t(bit / 32)];
    // The old field is cleared before the new index is put in, and the index is cut to cBits so
    // that it cannot spill into a neighbouring pixel.
    word = (word & ~(uint32_t(cEntries - 1) << shift)) | (uint32_t(index) & (cEntries - 1)) << shift;
}

template <int G>
void PaletteTile<G>::CopyOut(unsigned int* dst, int dstStride, unsigned int const* under, int underStride,
    TileMask const& mask, hx::ColorFilter const& filter) const
{
    for (int p = 0; p < cTilePixels; ++p) {
        if (!mask.test(p))
            continue;
        int const x = p % cTileWidth;
        int const y = p / cTileWidth;
        unsigned int const i = indexAt(p);
        // A transparent pixel must take its source from the layer beneath, because its own table
        // colour is only TRANSPARENT_STAMP. The pixel fetched goes through the same filter as the
        // others.
        unsigned int const source
            = (mTransparentIndex >= 0 && i == unsigned(mTransparentIndex)) ? under[y * underStride + x] : mColors[i];
        unsigned int& d = dst[y * dstStride + x];
        d = FilterAndBlend(source, d, filter);
    }
}

// Looks through the entries, so local numbering does not matter: local 0 naming palette index 17
// matches local 3 naming 17 in the other tile.
template <int G> bool PaletteTile<G>::equals(MicroTile const& other, TileMask const& mask) const
{
    if (other.GetType() != GetType())
        return false;
    auto const& theirs = static_cast<PaletteTile const&>(other);
    bool const all = mask.isEmpty() || mask.isWhole();
    for (int p = 0; p < cTilePixels; ++p)
        if ((all || mask.test(p)) && paletteIndexAt(p) != theirs.paletteIndexAt(p))
            return false;
    return true;
}

template <int G> MicroTile* PaletteTile<G>::Clone() const
{
    return new PaletteTile(*this);
}

// Only the packed local indices are fed in, not entries or colours, so the checksum covers the
// pattern and depends on the local numbering.
template <int G> void PaletteTile<G>::UpdateHash(hx::Crc16& crc) const
{
    unsigned char bytes[cWords * 4];
    for (int w = 0; w < cWords; ++w)
        for (int b = 0; b < 4; ++b)
            bytes[4 * w + b] = uint8_t(mIndices[size_t(w)] >> (8 * b));
    crc.crc16_update(bytes, sizeof bytes);
}

template <int G> void PaletteTile<G>::serialize(hx::mem::MemoryAtomList& out) const
{
    uint8_t bytes[cTilePixels];
    // Each pixel takes a full byte whatever the kind. Transparent pixels come out as
    // cTransparentIndex, since that is what the low half of their entry holds.
    for (int p = 0; p < cTilePixels; ++p)
        bytes[p] = paletteIndexAt(p);
    out.push_back(bytes, cTilePixels);
}

template <int G>
hx::ErrorID PaletteTile<G>::deserialize(hx::mem::MemoryAtomList& in, std::vector<unsigned int> const& palette)
{
    uint8_t bytes[cTilePixels];
    if (!in.copy_front(bytes, cTilePixels))
        return hx::hx_WrongFormat;
    // Built aside, so that a refused payload leaves the tile as it was.
    std::array<uint32_t, cWords> indices {};
    std::array<uint32_t, cEntries> entries {};
    std::array<int, 256> localOf;
    localOf.fill(-1);
    int colours = 0;
    bool transparent = false;
    // Colours get local indices in order of first appearance: the bytes 9, 4, 9 give 9 local 0 and
    // 4 local 1. The transparent value is only noted, as its place is fixed at the end of the
    // table.
    for (uint8_t const value : bytes) {
        if (value >= PaletteUpdate::cPaletteSize)
            return hx::hx_WrongFormat;
        if (value == cTransparentIndex)
            transparent = true;
        else if (localOf[value] < 0)
            localOf[value] = colours++;
    }
    // Must come before entries is filled, or too many colours would write past its end. A 2-bit
    // tile takes four colours, or three plus the transparent entry.
    if (colours > (transparent ? cEntries - 1 : cEntries))
        return hx::hx_WrongFormat;
    in.pop_front(cTilePixels);

    for (int v = 0; v < 256; ++v)
        if (localOf[size_t(v)] >= 0)
            entries[size_t(localOf[size_t(v)])] = uint32_t(v);
    if (transparent) {
        localOf[cTransparentIndex] = cEntries - 1;
        entries[cEntries - 1] = cTransparentIndex;
    }
    mIndices = indices;
    for (int p = 0; p < cTilePixels; ++p)
        setIndex(p, unsigned(localOf[bytes[p]]));
    // These entries carry counts of zero; there is no adaptive palette to give pixels back to.
    mEntries = entries;
    mNumEntries = colours;
    mTransparentIndex = transparent ? cEntries - 1 : -1;
    mIndicesPending = false;
    UpdateColorTable(palette);
    return hx::NoError;
}

template <int G> void PaletteTile<G>::SerializeRow(hx::mem::MemoryAtomList& out, int row) const
{
    uint8_t bytes[cTileWidth];
    for (int x = 0; x < cTileWidth; ++x)
        bytes[x] = paletteIndexAt(row * cTileWidth + x);
    out.push_back(bytes, cTileWidth);
}

template <int G>
void PaletteTile<G>::CopyIn(TrueColorTile* trueColour, PixelGrid const& pixels, SmartPtr<SortedPixelClouds>& adaptive,
    SortedPixelClouds& tileClouds, unsigned int fill)
{
    mAdaptivePalette = adaptive;
    // The classifier picks a kind whose entries hold the palette clouds (and one for the pixels
    // that stay in true colour). Should more come, the extra clouds stay in true colour rather
    // than overrun the table.
    int paletteClouds = 0;
    bool others = false;
    for (auto const& [key, cloud] : tileClouds.mKeyMap) {
        if (cloud->mRating == PixelCloud::PALETTE_LAYER)
            ++paletteClouds;
        else
            others = true;
    }
    // The last entry is kept free as soon as some pixels have to stay in true colour. A 2-bit tile
    // takes four palette clouds when they are all there is, but only three of five. This also
    // means the transparent entry below never overwrites a palette cloud's entry.
    int const room = (others || paletteClouds > cEntries) ? cEntries - 1 : cEntries;
    int const transparent = cEntries - 1;

    std::vector<PixelCloud const*> inTable;
    int j = 0;
    for (auto const& [key, cloud] : tileClouds.mKeyMap) {
        if (cloud->mRating == PixelCloud::PALETTE_LAYER && j < room) {
            int const setId = adaptive->InsertPixelSet(*cloud);
            cloud->mTileIndex = j;
            mEntries[size_t(j)] = lowOf(uint32_t(setId));
            inTable.push_back(cloud);
            ++j;
        } else {
            mEntries[transparent] = cTransparentIndex;
            mTransparentIndex = transparent;
        }
    }
    // Being in inTable is what makes mTileIndex valid: clouds left out of the table are not given
    // an index here, so theirs must not be used.
    auto const tileIndexOf = [&](int setId) -> int {
        PixelCloud const* cloud = tileClouds.cloudOfSet(setId);
        if (cloud != nullptr && std::find(inTable.begin(), inTable.end(), cloud) != inTable.end())
            return cloud->mTileIndex;
        return -1;
    };
    for (int p = 0; p < cTilePixels; ++p) {
        int i = tileIndexOf(pixels[p / cTileWidth][p % cTileWidth].mSetId);
        bool counted = true;
        if (i >= 0) {
            if (trueColour != nullptr)
                trueColour->mPixels[size_t(p)] = fill;
        } else if (trueColour != nullptr && (mTransparentIndex >= 0 || j < cEntries)) {
            // Writes the low half anew but keeps the count gathered so far: 0x000300FD stays at
            // three pixels, and the increment below makes it 0x000400FD.
            mEntries[transparent] = cTransparentIndex | (mEntries[transparent] & ~cLow);
            mTransparentIndex = transparent;
            i = transparent;
        } else {
            // Without a true-colour tile, or without a free entry, the pixel falls back to local
            // index 0. It is not counted, so it does not add to that entry's pixels.
            i = 0;
            counted = false;
        }
        if (counted)
            mEntries[size_t(i)] += 1u << 16;
        setIndex(p, unsigned(i));
    }
    // Counts the palette entries only. The loops up to mNumEntries therefore pass over the
    // transparent entry, whose cTransparentIndex must not be taken for a set id or moved by a
    // remap.
    mNumEntries = j;
    mIndicesPending = true;
}

template <int G>
void PaletteTile<G>::ExchangeColorTable(
    std::vector<unsigned int> const& remap, std::vector<unsigned int> const& palette)
{
    // A move changes the table alone; the packed pixels keep their local indices. The mask
    // preserves each entry's pixel count, which the destructor still needs.
    for (int i = 0; i < std::min(mNumEntries, cEntries); ++i) {
        uint32_t const low = lowOf(mEntries[size_t(i)]);
        if (low < remap.size() && remap[low] != cNoMove && remap[low] < PaletteUpdate::cPaletteSize)
            mEntries[size_t(i)] = (mEntries[size_t(i)] & ~cLow) | remap[low];
    }
    UpdateColorTable(palette);
}

template <int G> void PaletteTile<G>::UpdateColorTable(std::vector<unsigned int> const& palette)
{
    for (int i = 0; i < std::min(mNumEntries, cEntries); ++i)
        mColors[size_t(i)] = colourOf(palette, lowOf(mEntries[size_t(i)]));
    // The stamp has to be written here as well, since the loop skips this entry and the one-buffer
    // CopyOut writes mColors unchanged.
    if (mTransparentIndex >= 0)
        mColors[size_t(mTransparentIndex)] = TRANSPARENT_STAMP;
}

template <int G> int PaletteTile<G>::ExportColorTable(std::vector<unsigned int>& palette) const
{
    int highest = 0;
    for (int i = 0; i < std::min(mNumEntries, cEntries); ++i) {
        uint32_t const index = lowOf(mEntries[size_t(i)]);
        if (index < palette.size())
            palette[index] = mColors[size_t(i)];
        highest = std::max(highest, int(index));
    }
    // The transparent index counts towards the answer, so a tile with transparent pixels reports
    // at least cTransparentIndex however low its colours lie.
    if (mTransparentIndex >= 0) {
        if (cTransparentIndex < palette.size())
            palette[cTransparentIndex] = TRANSPARENT_STAMP;
        highest = std::max(highest, int(cTransparentIndex));
    }
    return highest;
}

template <int G> void PaletteTile<G>::FinishPaletteIndizes()
{
    if (mAdaptivePalette && mIndicesPending)
        for (int i = 0; i < std::min(mNumEntries, cEntries); ++i) {
            // Each set id is resolved to the cloud that owns it at this moment, so slots and
            // colours must be settled in the adaptive palette before this is called.
            PixelCloud const* owner = mAdaptivePalette->cloudOfSet(int(lowOf(mEntries[size_t(i)])));
            uint32_t const slot = owner != nullptr ? uint32_t(owner->mSlot) : cEmptyIndex;
            mEntries[size_t(i)] = (mEntries[size_t(i)] & ~cLow) | slot;
            mColors[size_t(i)] = owner != nullptr ? owner->mPaletteColor : EMPTY_STAMP;
        }
    if (mTransparentIndex >= 0)
        mColors[size_t(mTransparentIndex)] = TRANSPARENT_STAMP;
    mIndicesPending = false;
}

template <int G> int PaletteTile<G>::SummarizePixels(PixelSummary& counts) const
{
    int added = 0;
    for (int i = 0; i < std::min(mNumEntries, cEntries); ++i) {
        uint32_t const index = lowOf(mEntries[size_t(i)]);
        if (index >= std::size(counts))
            continue;
        if (counts[index].mColor == EMPTY_STAMP && mAdaptivePalette && index < mAdaptivePalette->mClouds.size())
            counts[index].mColor = mAdaptivePalette->mClouds[index].mPaletteColor;
        counts[index].mCount += int32_t(countOf(mEntries[size_t(i)]));
        added += int(countOf(mEntries[size_t(i)]));
    }
    // Transparent pixels are not included: a tile with 200 palette pixels and 56 transparent ones
    // answers 200.
    return added;
}

// The header declares these instances extern, so the member code is generated here. A further bit
// depth needs its line in both places and a PaletteGeometry specialisation.
template class PaletteTile<PALETTE_1BIT>;
template class PaletteTile<PALETTE_2BIT>;
template class PaletteTile<PALETTE_4BIT>;

} // namespace service::bmp_processing
