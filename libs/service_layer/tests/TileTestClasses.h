// What the tile codec's tests share: tiles owned until the test ends, the colour filter that
// leaves every colour as it is, and a colour cloud of one colour bound for the palette.
#pragma once

#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PixelClouds.h"

#include "graphic/ColorFilter.h"

#include <cstdint>
#include <memory>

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

} // namespace tile_test
