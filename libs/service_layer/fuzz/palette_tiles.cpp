// Reads palette-layer tiles from whatever bytes a tile stream might hold: the first input byte
// picks the kind (single colour, 1, 2 or 4 bits per pixel), the rest is the payload.
// Oracles: a refused payload leaves tile and buffer as they were; an accepted one holds no more
// colours than the kind has entries, writes back exactly the bytes it took, gives the same bytes
// row by row, paints every pixel with its palette colour, and compares equal to a second reading.
#include "bitmap_compression/PaletteTile.h"
#include "graphic/ColorFilter.h"
#include "mem/MemoryAtomList.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace service::bmp_processing;
using hx::mem::MemoryAtomList;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct TileDeleter {
    void operator()(MicroTile* tile) const { MicroTile::Delete(tile); }
};
using TilePtr = std::unique_ptr<MicroTile, TileDeleter>;

std::vector<unsigned int> const& globalPalette()
{
    static std::vector<unsigned int> const colours = [] {
        std::vector<unsigned int> c(255);
        for (unsigned i = 0; i < 255; ++i)
            c[i] = 0x00010307u * i;
        c[cTransparentIndex] = TRANSPARENT_STAMP;
        c[cEmptyIndex] = EMPTY_STAMP;
        return c;
    }();
    return colours;
}

std::vector<uint8_t> bytesOf(MemoryAtomList const& list)
{
    std::vector<uint8_t> bytes(list.size());
    list.copy(bytes.data());
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    auto const kind = COLOR_GROUP(data[0] % 4);
    TilePtr tile(MicroTile::Create(kind));
    auto& paletteTile = *static_cast<PaletteBasedTile*>(tile.get());
    MemoryAtomList empty;
    MemoryAtomList before;
    paletteTile.serialize(before);

    MemoryAtomList in(data + 1, uint32_t(size - 1));
    if (paletteTile.deserialize(in, globalPalette()) != hx::NoError) {
        check(in.size() == size - 1);
        MemoryAtomList after;
        paletteTile.serialize(after);
        check(bytesOf(after) == bytesOf(before));
        return 0;
    }
    size_t const taken = size - 1 - in.size();
    check(taken == (kind == SINGLE_COLOR ? 1u : size_t(cTilePixels)));
    int const entries = kind == SINGLE_COLOR ? 1 : 1 << (kind == PALETTE_4BIT ? 4 : int(kind));
    check(paletteTile.mNumEntries <= entries - (paletteTile.mTransparentIndex >= 0 ? 1 : 0));

    MemoryAtomList written;
    paletteTile.serialize(written);
    std::vector<uint8_t> const payload = bytesOf(written);
    check(payload.size() == taken && std::memcmp(payload.data(), data + 1, taken) == 0);

    std::array<unsigned int, cTilePixels> pixels {};
    paletteTile.CopyOut(pixels.data(), cTileWidth, TileMask::g_allSet, hx::ColorFilter(0, 1, 0, 1, 0, 1, 0, 1));
    for (int row = 0; row < cTileHeight; ++row) {
        MemoryAtomList line;
        paletteTile.SerializeRow(line, row);
        std::vector<uint8_t> const bytes = bytesOf(line);
        check(bytes.size() == size_t(cTileWidth));
        for (int x = 0; x < cTileWidth; ++x) {
            uint8_t const expected = kind == SINGLE_COLOR ? payload[0] : payload[size_t(row * cTileWidth + x)];
            check(bytes[size_t(x)] == expected);
            check(pixels[size_t(row * cTileWidth + x)] == globalPalette()[expected]);
        }
    }

    TilePtr second(MicroTile::Create(kind));
    MemoryAtomList again(data + 1, uint32_t(taken));
    check(static_cast<PaletteBasedTile&>(*second).deserialize(again, globalPalette()) == hx::NoError);
    check(tile->equals(*second, TileMask()));
    return 0;
}
