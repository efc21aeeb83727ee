// What the tile codec's tests share: tiles owned until the test ends, and the colour filter that
// leaves every colour as it is.
#pragma once

#include "bitmap_compression/MicroTile.h"

#include "graphic/ColorFilter.h"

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

} // namespace tile_test
