// A tile of the DCT layer: 384 quantised JPEG coefficients, six blocks of 64 in the order and form
// libjpeg keeps them (upper luma left and right, lower luma left and right, Cb, Cr), the layout of
// a 16 by 16 tile under 2 x 2 luma and 1 x 1 chroma sampling. The coefficients travel only through
// libjpeg's coefficient arrays; other samplings are not supported. See MicroTile.h for threads.
#pragma once

#include "bitmap_compression/MicroTile.h"
#include "mem/CachingAllocator.h"

#include <array>
#include <cstdint>

struct jpeg_compress_struct;
struct jpeg_decompress_struct;
struct jvirt_barray_control;

namespace service::JpegLib {
using ::jpeg_compress_struct;
using ::jpeg_decompress_struct;
using ::jvirt_barray_control;
} // namespace service::JpegLib

namespace service::bmp_processing {

class DctTile final : public MicroTile, public hx::mem::CachingAllocator<DctTile, 8, 32700> {
public:
    using hx::mem::CachingAllocator<DctTile, 8, 32700>::operator new;
    using hx::mem::CachingAllocator<DctTile, 8, 32700>::operator delete;

    static constexpr int cBlocks = 6;
    static constexpr int cCoefficients = cBlocks * 64;

    // Pixels enter and leave only through the JPEG coder.
    void CopyOut(unsigned int* dst, int stride, TileMask const& mask, hx::ColorFilter const& filter) const override;
    // False for another kind; else all coefficients, whatever the mask.
    bool equals(MicroTile const& other, TileMask const& mask) const override;
    MicroTile* Clone() const override;
    COLOR_GROUP GetType() const override { return DCT; }
    void UpdateHash(hx::Crc16& crc) const override;

    // Each transfer answers false, touching nothing, for a geometry other than the six blocks above
    // or a column outside the image.
    // Decoder side: the tile at (column, row) in tiles (a strip has only row 0), as values or as
    // differences added to the tile's own (16-bit wrap-around).
    bool CopyInCoeff(JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_decompress_struct const& cinfo,
        int column, int row = 0);
    bool CopyInDeltaCoeff(JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_decompress_struct const& cinfo,
        int column, int row = 0);
    // Encoder side: the tile at (column, row) in tiles, as values or as differences against the
    // tile the receiver holds (0 where both are 0). Adds the positions that differ to *changed and
    // the equal non-zero ones to *unchanged.
    bool CopyOutCoeff(JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_compress_struct const& cinfo,
        int column, int row) const;
    bool CopyOutDeltaCoeff(JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_compress_struct const& cinfo,
        DctTile const* other, int column, int row, int* changed, int* unchanged) const;

    // Every coefficient's magnitude is below 1024.
    bool CheckInput(short const (&block)[64]) const;

    std::array<int16_t, cCoefficients> mCoefficients {};
};

} // namespace service::bmp_processing
