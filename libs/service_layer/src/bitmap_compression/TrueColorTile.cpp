#include "bitmap_compression/TrueColorTile.h"

#include "mem/Crc.h"
#include "mem/MemoryAtomList.h"

#include <cstring>

namespace service::bmp_processing {

namespace {

constexpr size_t cRowBytes = cTileWidth * sizeof(unsigned int);

uint16_t packPixel(unsigned int v)
{
    uint16_t word = uint16_t(((v >> 19) & 0x1F) << 10 | ((v >> 11) & 0x1F) << 5 | ((v >> 3) & 0x1F));
    if ((v >> 24) != 0)
        word |= 0x8000;
    return word;
}

unsigned int unpackWord(uint16_t word)
{
    unsigned int const red = ((word >> 10) & 0x1F) << 3;
    unsigned int const green = ((word >> 5) & 0x1F) << 3;
    unsigned int const blue = (word & 0x1F) << 3;
    return ((word & 0x8000) ? 0xFF000000u : 0u) | red << 16 | green << 8 | blue;
}

} // namespace

void TrueColorTile::CopyIn(unsigned int const* src, int stride, TileMask const& mask)
{
    if (mask.isWhole()) {
        for (int y = 0; y < cTileHeight; ++y)
            for (int x = 0; x < cTileWidth; ++x)
                mPixels[y * cTileWidth + x] = src[y * stride + x] & 0x00FFFFFF;
        return;
    }
    if (mask.isEmpty())
        return;
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            if (mask.test(x, y))
                mPixels[y * cTileWidth + x] = src[y * stride + x];
}

void TrueColorTile::CopyOut(unsigned int* dst, int stride, TileMask const& mask, hx::ColorFilter const& filter) const
{
    if (mask.isEmpty())
        return;
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            if (mask.test(x, y)) {
                unsigned int& d = dst[y * stride + x];
                d = FilterAndBlend(mPixels[y * cTileWidth + x], d, filter);
            }
}

bool TrueColorTile::equals(MicroTile const& other, TileMask const& mask) const
{
    if (other.GetType() != TRUE_COLOR)
        return false;
    return equals(static_cast<TrueColorTile const&>(other).mPixels.data(), cTileWidth, mask);
}

bool TrueColorTile::equals(unsigned int const* pixels, int stride, TileMask const& mask) const
{
    if (mask.isWhole()) {
        for (int y = 0; y < cTileHeight; ++y)
            if (std::memcmp(&mPixels[y * cTileWidth], pixels + y * stride, cRowBytes) != 0)
                return false;
        return true;
    }
    if (mask.isEmpty())
        return true;
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            if (mask.test(x, y) && mPixels[y * cTileWidth + x] != pixels[y * stride + x])
                return false;
    return true;
}

MicroTile* TrueColorTile::Clone() const
{
    return new TrueColorTile(*this);
}

void TrueColorTile::UpdateHash(hx::Crc16& crc) const
{
    unsigned char bytes[cTilePixels * 4];
    for (int p = 0; p < cTilePixels; ++p)
        for (int b = 0; b < 4; ++b)
            bytes[p * 4 + b] = static_cast<unsigned char>(mPixels[p] >> (8 * b));
    crc.crc16_update(bytes, sizeof bytes);
}

void TrueColorTile::serialize(hx::mem::MemoryAtomList& out) const
{
    unsigned char bytes[cPayloadBytes];
    for (int p = 0; p < cTilePixels; ++p) {
        uint16_t const word = packPixel(mPixels[p]);
        bytes[2 * p] = static_cast<unsigned char>(word);
        bytes[2 * p + 1] = static_cast<unsigned char>(word >> 8);
    }
    out.push_back(bytes, cPayloadBytes);
}

bool TrueColorTile::deserialize(hx::mem::MemoryAtomList& in)
{
    unsigned char bytes[cPayloadBytes];
    if (!in.pop_front(bytes, cPayloadBytes))
        return false;
    for (int p = 0; p < cTilePixels; ++p)
        mPixels[p] = unpackWord(uint16_t(bytes[2 * p] | bytes[2 * p + 1] << 8));
    return true;
}

void TrueColorTile::copyIn24(int row, unsigned int* src)
{
    auto const* bytes = reinterpret_cast<unsigned char const*>(src);
    for (int x = 0; x < cTileWidth; ++x) {
        unsigned char const* rgb = bytes + 3 * x;
        mPixels[row * cTileWidth + x] = unsigned(rgb[0]) << 16 | unsigned(rgb[1]) << 8 | rgb[2];
    }
}

void TrueColorTile::copyOut24(unsigned int* dst, int row) const
{
    auto* bytes = reinterpret_cast<unsigned char*>(dst);
    for (int x = 0; x < cTileWidth; ++x) {
        unsigned int const v = mPixels[row * cTileWidth + x];
        bytes[3 * x] = static_cast<unsigned char>(v >> 16);
        bytes[3 * x + 1] = static_cast<unsigned char>(v >> 8);
        bytes[3 * x + 2] = static_cast<unsigned char>(v);
    }
}

void TrueColorTile::CopyIn24(unsigned int* src, int stride)
{
    for (int y = 0; y < cTileHeight; ++y)
        copyIn24(y, src + y * stride);
}

void TrueColorTile::CopyOut24(unsigned int* dst, int stride) const
{
    for (int y = 0; y < cTileHeight; ++y)
        copyOut24(dst + y * stride, y);
}

void TrueColorTile::SerializeRgbRow(hx::mem::MemoryAtomList& out, int row) const
{
    unsigned int packed[cRgbRowBytes / 4];
    copyOut24(packed, row);
    out.push_back(packed, cRgbRowBytes);
}

bool TrueColorTile::DeserializeRgbRow(int row, hx::mem::MemoryAtomList& in)
{
    unsigned int packed[cRgbRowBytes / 4];
    if (!in.pop_front(packed, cRgbRowBytes))
        return false;
    copyIn24(row, packed);
    return true;
}

void TrueColorTile::copyOut32(unsigned int* dst, int row) const
{
    std::memcpy(dst, &mPixels[row * cTileWidth], cRowBytes);
}

void TrueColorTile::copyIn32(int row, unsigned int* src)
{
    std::memcpy(&mPixels[row * cTileWidth], src, cRowBytes);
}

void TrueColorTile::SerializeRgbaRow(hx::mem::MemoryAtomList& out, int row) const
{
    unsigned char bytes[cRgbaRowBytes];
    for (int x = 0; x < cTileWidth; ++x)
        for (int b = 0; b < 4; ++b)
            bytes[4 * x + b] = static_cast<unsigned char>(mPixels[row * cTileWidth + x] >> (8 * b));
    out.push_back(bytes, cRgbaRowBytes);
}

bool TrueColorTile::DeserializeRgbaRow(int row, hx::mem::MemoryAtomList& in)
{
    unsigned int row32[cTileWidth];
    if (!in.pop_front(row32, cRgbaRowBytes))
        return false;
    copyIn32(row, row32);
    return true;
}

} // namespace service::bmp_processing
