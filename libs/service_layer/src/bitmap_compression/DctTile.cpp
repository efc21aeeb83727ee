/*
 * Moves the quantised coefficients of one tile between its flat array and libjpeg's coefficient
 * arrays, as plain values or as differences against another tile. Both directions first work out
 * how many blocks of each component a tile spans and refuse a geometry that does not fit. They
 * then walk components, block rows and blocks in the same order, so a coefficient keeps its index
 * on the way out and back in. An error inside libjpeg leaves through the codec's error handler, so
 * callers need a live one around each transfer.
 */
#include "bitmap_compression/DctTile.h"

#include "mem/Crc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
// clang-format off: jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
// clang-format on

namespace service::bmp_processing {

namespace {

constexpr int cComponents = 3;

// The memory manager takes a non-const pointer to the fields both codec structs begin with, so the
// cast drops the const and works for either struct.
template <class Info> j_common_ptr common(Info const& cinfo)
{
    return reinterpret_cast<j_common_ptr>(const_cast<Info*>(&cinfo));
}

// The blocks of one component that a tile spans, across and down.
struct Span {
    int across;
    int down;
};

// A tile holds six blocks; a geometry that would need more, or columns outside the component,
// is refused rather than written out of bounds.
template <class Info> bool spansFit(Info const& cinfo, Span const (&spans)[cComponents], int column)
{
    if (cinfo.num_components != cComponents || column < 0)
        return false;
    int blocks = 0;
    for (int c = 0; c < cComponents; ++c) {
        Span const& s = spans[c];
        if (s.across <= 0 || s.down <= 0)
            return false;
        // Counted from the tile's right edge: in a strip of 2 tiles luma is 4 blocks wide, so
        // column 1 needs 2 * 2 = 4 and fits, while column 2 needs 6 and is refused.
        if (JDIMENSION(column + 1) * JDIMENSION(s.across) > cinfo.comp_info[c].width_in_blocks)
            return false;
        blocks += s.across * s.down;
    }
    // Luma of 2 by 2 with single chroma blocks gives 4 + 1 + 1 = 6; unreduced chroma would give 4
    // + 4 + 4 = 12 and overrun the coefficient array.
    return blocks <= DctTile::cBlocks;
}

template <bool Add>
bool copyIn(std::array<int16_t, DctTile::cCoefficients>& coefficients, jvirt_barray_ptr const* arrays,
    jpeg_decompress_struct const& cinfo, int column, int row)
{
    // Has to come first: the sizes are divisors below, and comp_info is indexed up to the third
    // component.
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.num_components != cComponents || row < 0)
        return false;
    Span spans[cComponents];
    for (int c = 0; c < cComponents; ++c) {
        jpeg_component_info const& comp = cinfo.comp_info[c];
        // Blocks per 16 pixels: an image 32 pixels wide has 4 luma and 2 chroma blocks across, so
        // 4 * 16 / 32 = 2 and 2 * 16 / 32 = 1.
        spans[c] = { int(comp.width_in_blocks * 16 / cinfo.image_width),
            int(comp.height_in_blocks * 16 / cinfo.image_height) };
    }
    if (!spansFit(cinfo, spans, column))
        return false;
    // libjpeg ends the whole image on an access beyond its arrays: refuse such a row here.
    for (int c = 0; c < cComponents; ++c)
        if (JDIMENSION(row + 1) * JDIMENSION(spans[c].down) > cinfo.comp_info[c].height_in_blocks)
            return false;
    int16_t* out = coefficients.data();
    for (int c = 0; c < cComponents; ++c) {
        JBLOCKARRAY rows = cinfo.mem->access_virt_barray(
            common(cinfo), arrays[c], JDIMENSION(row * spans[c].down), JDIMENSION(spans[c].down), FALSE);
        for (int r = 0; r < spans[c].down; ++r)
            for (int b = 0; b < spans[c].across; ++b)
                for (JCOEF const coefficient : rows[r][column * spans[c].across + b]) {
                    // Unsigned arithmetic makes the sum wrap instead of overflowing and undoes the
                    // subtraction in CopyOutDeltaCoeff exactly: 5 plus a difference of -3 is 5 +
                    // 65533 = 65538, which is 2 in 16 bits.
                    if constexpr (Add)
                        *out = int16_t(uint16_t(*out) + uint16_t(coefficient));
                    else
                        *out = coefficient;
                    ++out;
                }
    }
    return true;
}

// Calls write(block, first coefficient index) for each block the tile takes in an encoder's arrays.
template <class Write>
bool forEachOutBlock(
    jvirt_barray_ptr const* arrays, jpeg_compress_struct const& cinfo, int column, int row, Write write)
{
    if (row < 0)
        return false;
    Span spans[cComponents];
    // With fewer than three components the remaining spans stay unset; spansFit tests the
    // component count before it reads them.
    for (int c = 0; c < cComponents && c < cinfo.num_components; ++c)
        spans[c] = { cinfo.comp_info[c].h_samp_factor, cinfo.comp_info[c].v_samp_factor };
    if (!spansFit(cinfo, spans, column))
        return false;
    int next = 0;
    for (int c = 0; c < cComponents; ++c) {
        Span const& s = spans[c];
        // TRUE tells libjpeg that the rows will be modified, so the changes survive if it keeps
        // the array in backing store.
        JBLOCKARRAY rows = cinfo.mem->access_virt_barray(
            common(cinfo), arrays[c], JDIMENSION(row * s.down), JDIMENSION(s.down), TRUE);
        for (int r = 0; r < s.down; ++r)
            for (int b = 0; b < s.across; ++b) {
                write(rows[r][column * s.across + b], next);
                next += DCTSIZE2;
            }
    }
    return true;
}

} // namespace

void DctTile::CopyOut(unsigned int*, int, TileMask const&, hx::ColorFilter const&) const
{
}

bool DctTile::equals(MicroTile const& other, TileMask const&) const
{
    // The type test must come first, since the cast is valid only for a DCT tile.
    return other.GetType() == DCT && static_cast<DctTile const&>(other).mCoefficients == mCoefficients;
}

MicroTile* DctTile::Clone() const
{
    return new DctTile(*this);
}

void DctTile::UpdateHash(hx::Crc16& crc) const
{
    unsigned char bytes[cCoefficients * 2];
    for (int i = 0; i < cCoefficients; ++i) {
        // Low byte first whatever the machine's byte order, so equal tiles hash alike everywhere:
        // -2 goes in as FE, FF.
        bytes[2 * i] = static_cast<unsigned char>(uint16_t(mCoefficients[i]));
        bytes[2 * i + 1] = static_cast<unsigned char>(uint16_t(mCoefficients[i]) >> 8);
    }
    crc.crc16_update(bytes, sizeof bytes);
}

bool DctTile::CopyInCoeff(
    JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_decompress_struct const& cinfo, int column, int row)
{
    return copyIn<false>(mCoefficients, arrays, cinfo, column, row);
}

bool DctTile::CopyInDeltaCoeff(
    JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_decompress_struct const& cinfo, int column, int row)
{
    return copyIn<true>(mCoefficients, arrays, cinfo, column, row);
}

bool DctTile::CopyOutCoeff(
    JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_compress_struct const& cinfo, int column, int row) const
{
    return forEachOutBlock(arrays, cinfo, column, row, [this](JBLOCK& block, int first) {
        for (int k = 0; k < DCTSIZE2; ++k)
            block[k] = mCoefficients[first + k];
    });
}

bool DctTile::CopyOutDeltaCoeff(JpegLib::jvirt_barray_control* const* arrays,
    JpegLib::jpeg_compress_struct const& cinfo, DctTile const* other, int column, int row, int* changed,
    int* unchanged) const
{
    int differ = 0;
    int same = 0;
    // The counts are gathered locally and added only on success, so a refused geometry leaves the
    // caller's totals as they were. Positions where both tiles hold 0 count in neither total.
    bool const done = forEachOutBlock(arrays, cinfo, column, row, [&](JBLOCK& block, int first) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            int16_t const t = mCoefficients[first + k];
            int16_t const o = other->mCoefficients[first + k];
            if (t != o)
                ++differ;
            else if (t != 0)
                ++same;
            // Receiver's value 5 and new value 2 give -3; the difference wraps in 16 bits,
            // matching the addition in CopyInDeltaCoeff.
            block[k] = (t == 0 && o == 0) ? 0 : JCOEF(int16_t(uint16_t(t) - uint16_t(o)));
        }
    });
    if (done) {
        *changed += differ;
        *unchanged += same;
    }
    return done;
}

bool DctTile::CheckInput(short const (&block)[64]) const
{
    // Looks only at the block passed in, not at the tile's own coefficients; 1023 and -1023 pass,
    // 1024 and -1024 do not.
    for (short const coefficient : block)
        if (std::abs(int(coefficient)) >= 1024)
            return false;
    return true;
}

} // namespace service::bmp_processing
