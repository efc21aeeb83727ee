// The palette layer's tiles: pixels are local indices into a small table whose entries are indices
// into the layered bitmap's global palette (0-254; 253 is TRANSPARENT_STAMP, whose pixels show the
// true-colour tile beneath). SingleColorTile holds one colour, PaletteTile<G> 1, 2 or 4 bits per
// pixel with 2, 4 or 16 entries; the transparent entry, when there is one, is the last.
//
// States of a tile the classifier builds: created, classified (CopyIn: entries hold set ids of the
// adaptive palette and pixel counts), finished (FinishPaletteIndizes: palette indices and colours).
// A tile made by a reader goes from created straight to finished and has no adaptive palette. On
// deletion a classified or finished tile gives its pixels back to its adaptive palette.
//
// Everything read from a stream or a palette is bounded: a payload with index 255, more colours
// than entries or fewer bytes than a payload is refused and leaves tile and buffer unchanged.
// See MicroTile.h for threads and pools.
#pragma once

#include "ErrorID.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PixelClouds.h"
#include "delegate/SmartPtr.h"
#include "mem/CachingAllocator.h"

#include <array>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

class TrueColorTile;

using PixelGrid = PixelDescription[cTileHeight][cTileWidth];
using PixelSummary = PixelColorCount[255];

class PaletteBasedTile : public MicroTile {
public:
    virtual ~PaletteBasedTile();

    // The one-buffer form: every selected pixel gets its entry's colour as it is, no filter.
    void CopyOut(unsigned int* dst, int stride, TileMask const& mask, hx::ColorFilter const& filter) const override;
    // Paints over `under` (the true-colour pixels beneath) into dst through the filter; transparent
    // pixels take the pixel beneath.
    virtual void CopyOut(unsigned int* dst, int dstStride, unsigned int const* under, int underStride,
        TileMask const& mask, hx::ColorFilter const& filter) const = 0;
    // The payload: the global palette index of the tile or of every pixel.
    virtual void serialize(hx::mem::MemoryAtomList& out) const = 0;
    // hx_WrongFormat, with tile and buffer unchanged, for a short or malformed payload.
    virtual hx::ErrorID deserialize(hx::mem::MemoryAtomList& in, std::vector<unsigned int> const& palette) = 0;
    // 16 bytes: the global palette index of each pixel of one row.
    virtual void SerializeRow(hx::mem::MemoryAtomList& out, int row) const = 0;
    // Builds the tile from a classification: the tile's clouds in key order become its entries
    // (palette clouds go into the adaptive palette); with a true-colour tile, pixels that stay in
    // true colour get the transparent entry and palette pixels the fill colour beneath.
    virtual void CopyIn(TrueColorTile* trueColour, PixelGrid const& pixels, SmartPtr<SortedPixelClouds>& adaptive,
        SortedPixelClouds& tileClouds, unsigned int fill)
        = 0;
    // Moves palette indices (remap[old], 0xFFFFFFFF for no move), then refreshes the colours.
    virtual void ExchangeColorTable(std::vector<unsigned int> const& remap, std::vector<unsigned int> const& palette)
        = 0;
    virtual void UpdateColorTable(std::vector<unsigned int> const& palette) = 0;
    // Writes the tile's colours at their indices; answers the highest index written.
    virtual int ExportColorTable(std::vector<unsigned int>& palette) const = 0;
    // Turns the set ids of a classified tile into palette indices and colours.
    virtual void FinishPaletteIndizes() = 0;
    // Adds the tile's pixels per palette index; answers the pixels added.
    virtual int SummarizePixels(PixelSummary& counts) const = 0;

    bool checkConsistency() const override { return true; }
    // Pixels enter only through the classification.
    using MicroTile::CopyIn;

    SmartPtr<SortedPixelClouds> mAdaptivePalette;
    int32_t mTransparentIndex = -1;
    int32_t mNumEntries = 0;
    bool mIndicesPending = false;

protected:
    PaletteBasedTile() = default;
    PaletteBasedTile(PaletteBasedTile const& other);
    // The one-buffer colour of pixel p.
    virtual unsigned int colourAt(int p) const = 0;
};

class SingleColorTile final : public PaletteBasedTile, public hx::mem::CachingAllocator<SingleColorTile, 8, 32700> {
public:
    using hx::mem::CachingAllocator<SingleColorTile, 8, 32700>::operator new;
    using hx::mem::CachingAllocator<SingleColorTile, 8, 32700>::operator delete;

    SingleColorTile() = default;
    ~SingleColorTile() override;

    using PaletteBasedTile::CopyOut;
    void CopyOut(unsigned int* dst, int dstStride, unsigned int const* under, int underStride, TileMask const& mask,
        hx::ColorFilter const& filter) const override;
    // Same kind and same colour; the mask plays no part.
    bool equals(MicroTile const& other, TileMask const& mask) const override;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return SINGLE_COLOR; }
    void UpdateHash(hx::Crc16& crc) const override;

    void serialize(hx::mem::MemoryAtomList& out) const override;
    hx::ErrorID deserialize(hx::mem::MemoryAtomList& in, std::vector<unsigned int> const& palette) override;
    void SerializeRow(hx::mem::MemoryAtomList& out, int row) const override;
    void CopyIn(TrueColorTile* trueColour, PixelGrid const& pixels, SmartPtr<SortedPixelClouds>& adaptive,
        SortedPixelClouds& tileClouds, unsigned int fill) override;
    void ExchangeColorTable(std::vector<unsigned int> const& remap, std::vector<unsigned int> const& palette) override;
    void UpdateColorTable(std::vector<unsigned int> const& palette) override;
    int ExportColorTable(std::vector<unsigned int>& palette) const override;
    void FinishPaletteIndizes() override;
    int SummarizePixels(PixelSummary& counts) const override;

    uint32_t mColor = 0;
    int32_t mEntry = 0;
    SmartPtr<SortedPixelClouds> mSingleAdaptivePalette;

private:
    SingleColorTile(SingleColorTile const& other);
    unsigned int colourAt(int) const override { return mColor; }
};

template <int G> struct PaletteGeometry;
template <> struct PaletteGeometry<PALETTE_1BIT> {
    static constexpr int cBits = 1;
};
template <> struct PaletteGeometry<PALETTE_2BIT> {
    static constexpr int cBits = 2;
};
template <> struct PaletteGeometry<PALETTE_4BIT> {
    static constexpr int cBits = 4;
};

template <int G>
class PaletteTile final : public PaletteBasedTile, public hx::mem::CachingAllocator<PaletteTile<G>, 8, 32700> {
public:
    using hx::mem::CachingAllocator<PaletteTile<G>, 8, 32700>::operator new;
    using hx::mem::CachingAllocator<PaletteTile<G>, 8, 32700>::operator delete;

    static constexpr int cBits = PaletteGeometry<G>::cBits;
    static constexpr int cEntries = 1 << cBits;
    static constexpr int cWords = cTilePixels * cBits / 32;

    PaletteTile() = default;
    ~PaletteTile() override;

    using PaletteBasedTile::CopyOut;
    void CopyOut(unsigned int* dst, int dstStride, unsigned int const* under, int underStride, TileMask const& mask,
        hx::ColorFilter const& filter) const override;
    // Same kind and the same global palette index at every pixel the mask selects (all of them for
    // an empty mask, which is how the layered bitmap compares whole tiles).
    bool equals(MicroTile const& other, TileMask const& mask) const override;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return COLOR_GROUP(G); }
    void UpdateHash(hx::Crc16& crc) const override;

    void serialize(hx::mem::MemoryAtomList& out) const override;
    hx::ErrorID deserialize(hx::mem::MemoryAtomList& in, std::vector<unsigned int> const& palette) override;
    void SerializeRow(hx::mem::MemoryAtomList& out, int row) const override;
    void CopyIn(TrueColorTile* trueColour, PixelGrid const& pixels, SmartPtr<SortedPixelClouds>& adaptive,
        SortedPixelClouds& tileClouds, unsigned int fill) override;
    void ExchangeColorTable(std::vector<unsigned int> const& remap, std::vector<unsigned int> const& palette) override;
    void UpdateColorTable(std::vector<unsigned int> const& palette) override;
    int ExportColorTable(std::vector<unsigned int>& palette) const override;
    void FinishPaletteIndizes() override;
    int SummarizePixels(PixelSummary& counts) const override;

    // The local index of pixel p.
    unsigned int indexAt(int p) const;
    void setIndex(int p, unsigned int index);
    // The global palette index pixel p shows.
    uint8_t paletteIndexAt(int p) const { return uint8_t(mEntries[indexAt(p)]); }

    std::array<uint32_t, cWords> mIndices {};
    std::array<uint32_t, cEntries> mColors {};
    std::array<uint32_t, cEntries> mEntries {};

private:
    PaletteTile(PaletteTile const& other);
    unsigned int colourAt(int p) const override { return mColors[indexAt(p)]; }
};

extern template class PaletteTile<PALETTE_1BIT>;
extern template class PaletteTile<PALETTE_2BIT>;
extern template class PaletteTile<PALETTE_4BIT>;

} // namespace service::bmp_processing
