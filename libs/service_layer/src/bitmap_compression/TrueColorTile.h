// A tile of the true-colour layer: 256 pixels as they are. Its payload in the binary tile format is
// 512 bytes of 5:5:5 words with a transparency bit; the web format takes its rows as RGB bytes, and
// the JPEG coder moves it through packed RGB sample rows. See MicroTile.h for threads and pools.
#pragma once

#include "bitmap_compression/MicroTile.h"
#include "mem/CachingAllocator.h"

#include <array>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::bmp_processing {

class TrueColorTile final : public MicroTile, public hx::mem::CachingAllocator<TrueColorTile, 8, 32700> {
public:
    using hx::mem::CachingAllocator<TrueColorTile, 8, 32700>::operator new;
    using hx::mem::CachingAllocator<TrueColorTile, 8, 32700>::operator delete;

    static constexpr unsigned cPayloadBytes = 512;
    static constexpr unsigned cRgbRowBytes = 48;
    static constexpr unsigned cRgbaRowBytes = 64;

    // A whole-tile copy clears every pixel's transparency byte; a partial one copies all 32 bits.
    void CopyIn(unsigned int const* src, int stride, TileMask const& mask) override;
    void CopyOut(unsigned int* dst, int stride, TileMask const& mask, hx::ColorFilter const& filter) const override;
    // False for another kind; else the masked pixels, all 32 bits.
    bool equals(MicroTile const& other, TileMask const& mask) const override;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return TRUE_COLOR; }
    void UpdateHash(hx::Crc16& crc) const override;

    bool equals(unsigned int const* pixels, int stride, TileMask const& mask) const;

    void serialize(hx::mem::MemoryAtomList& out) const;
    // False, with nothing taken and the tile unchanged, when the buffer holds fewer than 512 bytes.
    bool deserialize(hx::mem::MemoryAtomList& in);

    // Rows of 16 packed RGB triples (red, green, blue), rows `stride` 32-bit units apart.
    void CopyIn24(unsigned int* src, int stride);
    void CopyOut24(unsigned int* dst, int stride) const;
    void copyIn24(int row, unsigned int* src);
    void copyOut24(unsigned int* dst, int row) const;

    void SerializeRgbRow(hx::mem::MemoryAtomList& out, int row) const;
    // Pixels come back opaque. False, with nothing taken, when fewer than 48 bytes are there.
    bool DeserializeRgbRow(int row, hx::mem::MemoryAtomList& in);

    void SerializeRgbaRow(hx::mem::MemoryAtomList& out, int row) const;
    // Whole pixels as stored. False, with nothing taken, when fewer than 64 bytes are there.
    bool DeserializeRgbaRow(int row, hx::mem::MemoryAtomList& in);
    void copyOut32(unsigned int* dst, int row) const;
    void copyIn32(int row, unsigned int* src);

    std::array<unsigned int, cTilePixels> mPixels {};
};

} // namespace service::bmp_processing
