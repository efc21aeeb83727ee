// The tile family of the screen tile codec: every 16 by 16 pixel tile of a layered bitmap is a
// MicroTile of one kind (COLOR_GROUP), made by Create and destroyed by Delete only, each class from
// a pool of its own. Pixels are 32-bit values (blue low, transparency on top, 0 opaque) addressed
// through a pointer to the tile's top-left pixel and a row stride in pixels.
//
// A tile has no lock: whoever holds its layered bitmap serialises every operation on it. The pools
// are shared by all threads (each pool class has its own lock), so tiles may be made and deleted on
// any thread.
#pragma once

#include "bitmap_compression/PixelMask.h"

#include <cstdint>

namespace hx {
class ColorFilter;
class Crc16;
} // namespace hx

namespace service::bmp_processing {

constexpr int cTileWidth = 16;
constexpr int cTileHeight = 16;
constexpr int cTilePixels = cTileWidth * cTileHeight;

using TileMask = PixelMask<cTileWidth, cTileHeight>;

// The kind of a tile. 0-3 live in the palette layer, 4 (and 5, made as 4) in the true-colour
// layer, 6 in the DCT layer, 7 in the reference layer.
enum COLOR_GROUP : int32_t {
    SINGLE_COLOR = 0,
    PALETTE_1BIT = 1,
    PALETTE_2BIT = 2,
    PALETTE_4BIT = 3,
    TRUE_COLOR = 4,
    TRUE_COLOR_ALT = 5,
    DCT = 6,
    REFERENCE = 7,
};

class MicroTile {
public:
    // A new tile of the kind from its class's pool; null for a kind outside 0-7.
    static MicroTile* Create(COLOR_GROUP kind);
    // Null is ignored. Palette-layer kinds give their pixel counts back to their adaptive palette.
    static void Delete(MicroTile* tile);

    // Takes the masked pixels from a buffer; the palette-layer kinds take pixels only through
    // their classification.
    virtual void CopyIn(unsigned int const* src, int stride, TileMask const& mask);
    // Writes the masked pixels into a buffer.
    virtual void CopyOut(unsigned int* dst, int stride, TileMask const& mask, hx::ColorFilter const& filter) const = 0;
    virtual bool equals(MicroTile const& other, TileMask const& mask) const = 0;
    // A new tile of the same class and content, from that class's pool.
    virtual MicroTile* Clone() const = 0;
    virtual COLOR_GROUP GetType() const = 0;
    // Feeds the tile's content bytes into a running checksum.
    virtual void UpdateHash(hx::Crc16& crc) const = 0;
    virtual bool checkConsistency() const;

protected:
    MicroTile() = default;
    MicroTile(MicroTile const&) = default;
    MicroTile& operator=(MicroTile const&) = default;
    // Never deleted through this base: Delete knows each kind's pool.
    ~MicroTile() = default;
};

// The colour filter step of painting a source colour c over a destination pixel d: each channel of
// c shifted and scaled (256 = 1.0, limited to 0..255); a transparency of 0 replaces d, any other
// transparency a weights d by a and the filtered colour by 255 - a.
unsigned int FilterAndBlend(unsigned int c, unsigned int d, hx::ColorFilter const& filter);

// No processor-specific copy path exists on this platform.
bool HasMMXSupport();
int AsmCopyOut(COLOR_GROUP kind, unsigned int* dst, unsigned int stride, unsigned int const* a, unsigned int const* b,
    unsigned int const* c, unsigned short const* d, short const* e, unsigned short const* f);

} // namespace service::bmp_processing
