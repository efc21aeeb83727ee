// What the tile codec's tests share: tiles owned until the test ends, the colour filter that
// leaves every colour as it is, a colour cloud of one colour bound for the palette, and random
// tiles of every kind over a full global palette that a receiver is given before it reads them.
#pragma once

#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/PixelClouds.h"

#include "graphic/ColorFilter.h"
#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace tile_test {

struct TileDeleter {
    void operator()(service::bmp_processing::MicroTile* tile) const
    {
        service::bmp_processing::MicroTile::Delete(tile);
    }
};
template <class T = service::bmp_processing::MicroTile> using TilePtr = std::unique_ptr<T, TileDeleter>;

inline hx::ColorFilter identityFilter()
{
    return hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
}

// `pixels` pixels of one colour, rated for the palette layer.
inline service::bmp_processing::PixelCloud paletteCloud(uint32_t colour, int pixels)
{
    using service::bmp_processing::PixelCloud;
    PixelCloud cloud;
    cloud.Reset(hx::RGBQUAD(colour), false, 0);
    for (int i = 1; i < pixels; ++i)
        cloud.AddPixel(hx::RGBQUAD(colour), 0);
    cloud.mRating = PixelCloud::PALETTE_LAYER;
    return cloud;
}

inline std::vector<unsigned int> fullTilePalette()
{
    std::vector<unsigned int> palette(255);
    for (unsigned i = 0; i < palette.size(); ++i)
        palette[i] = 0x010203u * (i + 1);
    return palette;
}

inline service::bmp_processing::MicroTile* paletteTileOfPayload(service::bmp_processing::COLOR_GROUP kind,
    std::vector<uint8_t> const& payload, std::vector<unsigned int> const& palette)
{
    using namespace service::bmp_processing;
    auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(kind));
    hx::mem::MemoryAtomList in(payload.data(), uint32_t(payload.size()));
    EXPECT_EQ(tile->deserialize(in, palette), hx::NoError);
    return tile;
}

inline service::bmp_processing::MicroTile* singleColourTile(uint8_t index, std::vector<unsigned int> const& palette)
{
    return paletteTileOfPayload(service::bmp_processing::SINGLE_COLOR, { index }, palette);
}

// A tile of `kind` using up to its number of entries of random palette indices below 253.
inline service::bmp_processing::MicroTile* randomPaletteTile(
    service::bmp_processing::COLOR_GROUP kind, std::mt19937& random, std::vector<unsigned int> const& palette)
{
    using namespace service::bmp_processing;
    if (kind == SINGLE_COLOR)
        return singleColourTile(uint8_t(random() % 253), palette);
    int const entries = 1 << (kind == PALETTE_1BIT ? 1 : kind == PALETTE_2BIT ? 2 : 4);
    std::vector<uint8_t> colours(static_cast<size_t>(entries));
    for (uint8_t& c : colours)
        c = uint8_t(random() % 253);
    std::vector<uint8_t> payload(256);
    for (uint8_t& p : payload)
        p = colours[random() % colours.size()];
    return paletteTileOfPayload(kind, payload, palette);
}

inline service::bmp_processing::TrueColorTile* randomTrueColourTile(std::mt19937& random)
{
    using namespace service::bmp_processing;
    auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
    for (unsigned int& p : tile->mPixels)
        p = random() & 0xFFFFFF;
    return tile;
}

inline service::bmp_processing::DctTile* randomDctTile(std::mt19937& random)
{
    using namespace service::bmp_processing;
    auto* tile = static_cast<DctTile*>(MicroTile::Create(DCT));
    for (size_t i = 0; i < tile->mCoefficients.size(); ++i)
        if (i % 64 == 0 || random() % 4 == 0)
            tile->mCoefficients[i] = int16_t(int(random() % 301) - 150);
    return tile;
}

// A receiver holds the sender's palette before it reads palette tiles.
inline void givePaletteTo(service::bmp_processing::LayeredBitmapEx& bitmap, std::vector<unsigned int> const& palette)
{
    service::bmp_processing::PaletteUpdate all;
    for (unsigned i = 0; i < palette.size(); ++i)
        all.mRunEntries[i] = palette[i];
    bitmap.UpdatePalette(all);
}

} // namespace tile_test
