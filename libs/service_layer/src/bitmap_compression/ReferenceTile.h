// A tile of the reference layer: a 2-bit signature per pixel, which the classifier compares to find
// moved content. Word y holds row y, column x in bits 31 - 2x and 30 - 2x. The sample of a pixel v
// at (x, y) is piece (x + y) mod 4 of h >> 3, h = blue + 4 green + 2 red, so four neighbours along a
// diagonal carry one 8-bit value. Never serialised. See MicroTile.h for threads and pools.
#pragma once

#include "bitmap_compression/MicroTile.h"
#include "graphic/Rect.h"
#include "mem/CachingAllocator.h"

#include <array>

namespace service::bmp_processing {

class ReferenceTile final : public MicroTile, public hx::mem::CachingAllocator<ReferenceTile, 8, 32700> {
public:
    using hx::mem::CachingAllocator<ReferenceTile, 8, 32700>::operator new;
    using hx::mem::CachingAllocator<ReferenceTile, 8, 32700>::operator delete;

    static unsigned int Sample(unsigned int pixel, int x, int y);

    // Stores the samples of the masked pixels; the others stay.
    void CopyIn(unsigned int const* src, int stride, TileMask const& mask) override;
    // Paints the masked pixels as the grey rebuilt from the samples; the filter is not used.
    void CopyOut(unsigned int* dst, int stride, TileMask const& mask, hx::ColorFilter const& filter) const override;
    // Compares the signatures of the pixels the mask selects (all of them for an empty mask, which
    // is how the layered bitmap compares whole tiles); another kind is never equal.
    bool equals(MicroTile const& other, TileMask const& mask) const override;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return REFERENCE; }
    void UpdateHash(hx::Crc16& crc) const override;

    // The signature against a buffer inside a rectangle of tile coordinates; true when empty.
    bool equals(unsigned int const* pixels, int stride, hx::Rect const& rect) const;

    std::array<unsigned int, cTileHeight> mSignature {};
};

} // namespace service::bmp_processing
