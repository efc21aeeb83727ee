/*
 * Maps a tile kind to its concrete class and back, and does the colour arithmetic of painting. The
 * two switches belong together: MicroTile has a protected, non-virtual destructor, so Delete must
 * cast by GetType to a class that can be deleted, and a kind added to Create needs a case in
 * Delete too. FilterAndBlend keeps no state and is run once per painted pixel by the two-buffer
 * CopyOut of the palette tiles.
 */
#include "bitmap_compression/MicroTile.h"

#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/ReferenceTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/ColorFilter.h"

#include <algorithm>

namespace service::bmp_processing {

MicroTile* MicroTile::Create(COLOR_GROUP kind)
{
    switch (kind) {
    case SINGLE_COLOR:
        return new SingleColorTile;
    case PALETTE_1BIT:
        return new PaletteTile<PALETTE_1BIT>;
    case PALETTE_2BIT:
        return new PaletteTile<PALETTE_2BIT>;
    case PALETTE_4BIT:
        return new PaletteTile<PALETTE_4BIT>;
    case TRUE_COLOR:
    case TRUE_COLOR_ALT:
        return new TrueColorTile;
    case DCT:
        return new DctTile;
    case REFERENCE:
        return new ReferenceTile;
    default:
        return nullptr;
    }
}

void MicroTile::Delete(MicroTile* tile)
{
    if (tile == nullptr)
        return;
    switch (tile->GetType()) {
    case SINGLE_COLOR:
    case PALETTE_1BIT:
    case PALETTE_2BIT:
    case PALETTE_4BIT:
        // The virtual destructor gives the pixels back to the adaptive palette.
        delete static_cast<PaletteBasedTile*>(tile);
        break;
    case TRUE_COLOR:
    case TRUE_COLOR_ALT:
        delete static_cast<TrueColorTile*>(tile);
        break;
    case DCT:
        delete static_cast<DctTile*>(tile);
        break;
    case REFERENCE:
        delete static_cast<ReferenceTile*>(tile);
        break;
    default:
        break;
    }
}

void MicroTile::CopyIn(unsigned int const*, int, TileMask const&)
{
}

bool MicroTile::checkConsistency() const
{
    return true;
}

namespace {

// The clamp comes before the scaling so that a negative sum cannot turn into a huge unsigned
// factor. Value 200 with offset 100 becomes 255, and scaling 128 then gives 255 * 128 >> 8 = 127.
unsigned int filterChannel(unsigned int value, int offset, unsigned int scaling)
{
    int const shifted = std::clamp(int(value) + offset, 0, 255);
    return std::min((unsigned(shifted) * scaling) >> 8, 255u);
}

} // namespace

unsigned int FilterAndBlend(unsigned int c, unsigned int d, hx::ColorFilter const& filter)
{
    unsigned int const blue = filterChannel(c & 0xFF, filter.blueOffset, filter.blueScaling);
    unsigned int const green = filterChannel((c >> 8) & 0xFF, filter.greenOffset, filter.greenScaling);
    unsigned int const red = filterChannel((c >> 16) & 0xFF, filter.redOffset, filter.redScaling);
    unsigned int const a = filterChannel(c >> 24, filter.alphaOffset, filter.alphaScaling);
    // An opaque colour skips the mix, whose shift divides by 256 while the weights sum to 255: 255
    // over 255 would come out as 254. With a = 128, 100 over 200 gives (200 * 128 + 100 * 127) >>
    // 8 = 149.
    if (a == 0)
        return red << 16 | green << 8 | blue;
    // The transparency weights the pixel already there.
    auto mix = [a](unsigned int under, unsigned int over) { return (under * a + over * (255 - a)) >> 8; };
    return mix((d >> 16) & 0xFF, red) << 16 | mix((d >> 8) & 0xFF, green) << 8 | mix(d & 0xFF, blue);
}

bool HasMMXSupport()
{
    return false;
}

int AsmCopyOut(COLOR_GROUP, unsigned int*, unsigned int, unsigned int const*, unsigned int const*, unsigned int const*,
    unsigned short const*, short const*, unsigned short const*)
{
    return 0;
}

} // namespace service::bmp_processing
