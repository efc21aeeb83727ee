/*
 * Stores a tile as two bits per pixel, enough to recognise content and to rebuild a coarse grey
 * picture. Sample reduces a pixel to one of the four bit pairs of its brightness, chosen by
 * position, so four neighbours in a row together hold all eight bits. CopyIn packs these samples
 * into one word per row, CopyOut joins them again in groups of four, and the comparisons and
 * UpdateHash work on the packed words.
 */
#include "bitmap_compression/ReferenceTile.h"

#include "mem/Crc.h"

namespace service::bmp_processing {

namespace {

int shiftOf(int x)
{
    // Pixel 0 sits in the top two bits and pixel 15 in the lowest.
    return 30 - 2 * x;
}

} // namespace

unsigned int ReferenceTile::Sample(unsigned int pixel, int x, int y)
{
    // Green weighs 4, red 2 and blue 1, so white gives 1785, or 223 after the shift, which fits
    // eight bits. At (0, 0) white samples as 3, at (2, 0) as 1.
    unsigned int const h = (pixel & 0xFF) + 4 * ((pixel >> 8) & 0xFF) + 2 * ((pixel >> 16) & 0xFF);
    return ((h >> 3) >> (2 * ((x + y) % 4))) & 3;
}

void ReferenceTile::CopyIn(unsigned int const* src, int stride, TileMask const& mask)
{
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            if (mask.test(x, y)) {
                unsigned int& word = mSignature[y];
                word = (word & ~(3u << shiftOf(x))) | Sample(src[y * stride + x], x, y) << shiftOf(x);
            }
}

void ReferenceTile::CopyOut(unsigned int* dst, int stride, TileMask const& mask, hx::ColorFilter const&) const
{
    for (int y = 0; y < cTileHeight; ++y)
        for (int x0 = 0; x0 < cTileWidth; x0 += 4) {
            unsigned int g = 0;
            // All four samples enter the grey value, including those of pixels outside the mask.
            // Four white neighbours give back 223, written as 0xdfdfdf.
            for (int i = 0; i < 4; ++i)
                g |= ((mSignature[y] >> shiftOf(x0 + i)) & 3) << (2 * ((y + x0 + i) % 4));
            for (int i = 0; i < 4; ++i)
                if (mask.test(x0 + i, y))
                    dst[y * stride + x0 + i] = g * 0x010101;
        }
}

bool ReferenceTile::equals(MicroTile const& other, TileMask const& mask) const
{
    if (other.GetType() != REFERENCE)
        return false;
    auto const& theirs = static_cast<ReferenceTile const&>(other).mSignature;
    // An empty mask is treated like a full one and compares the whole tile.
    if (mask.isEmpty() || mask.isWhole())
        return theirs == mSignature;
    for (int y = 0; y < cTileHeight; ++y)
        for (int x = 0; x < cTileWidth; ++x)
            if (mask.test(x, y) && ((mSignature[y] ^ theirs[y]) >> shiftOf(x) & 3) != 0)
                return false;
    return true;
}

bool ReferenceTile::equals(unsigned int const* pixels, int stride, hx::Rect const& rect) const
{
    // The pixels are addressed from the tile's origin, not the rectangle's corner. A rectangle
    // outside the tile compares nothing and gives true.
    hx::Rect const inside = rect.Intersect(hx::Rect { 0, 0, cTileWidth, cTileHeight });
    for (int y = inside.top; y < inside.bottom; ++y)
        for (int x = inside.left; x < inside.right; ++x)
            if (Sample(pixels[y * stride + x], x, y) != ((mSignature[y] >> shiftOf(x)) & 3))
                return false;
    return true;
}

MicroTile* ReferenceTile::Clone() const
{
    return new ReferenceTile(*this);
}

void ReferenceTile::UpdateHash(hx::Crc16& crc) const
{
    unsigned char bytes[cTileHeight * 4];
    for (int y = 0; y < cTileHeight; ++y)
        for (int b = 0; b < 4; ++b)
            bytes[4 * y + b] = static_cast<unsigned char>(mSignature[y] >> (8 * b));
    crc.crc16_update(bytes, sizeof bytes);
}

} // namespace service::bmp_processing
