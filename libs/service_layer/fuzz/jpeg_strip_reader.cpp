// Reads whatever bytes a DCT layer might hold as strips of tiles through the shared JPEG coder,
// the way the binary tile format's reader does: two strips one after the other from one buffer.
// The first input byte gives the tile count (1 to 16), the second where the buffer's chain is
// split, so that markers also straddle two atoms.
// Oracles: a strip read without error handed every column to its tile exactly once, in order, and
// took bytes from the buffer's front; a refused strip handed none.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "mem/MemoryAtomList.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace service::bmp_processing;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2)
        return 0;
    static bool const ready = [] {
        gSharedCoder.Init();
        return gSharedCoder.ready();
    }();
    check(ready);
    unsigned const tiles = data[0] % 16 + 1;
    size_t const rest = size - 2;
    size_t const split = rest * data[1] / 255;
    hx::mem::MemoryAtomList buffer(data + 2, uint32_t(split));
    hx::mem::MemoryAtomList second(data + 2 + split, uint32_t(rest - split));
    buffer.push_back(second);

    std::vector<DctTile*> dct;
    for (unsigned i = 0; i < tiles; ++i)
        dct.push_back(static_cast<DctTile*>(MicroTile::Create(DCT)));
    for (int strip = 0; strip < 2; ++strip) {
        uint32_t const before = buffer.size();
        std::vector<int> columns;
        hx::ErrorID const result = gSharedCoder.ReadCoefficients(
            buffer, tiles, [&](jvirt_barray_control* const* arrays, jpeg_decompress_struct const& cinfo, int column) {
                columns.push_back(column);
                return dct[size_t(column)]->CopyInCoeff(arrays, cinfo, column);
            });
        if (result != hx::NoError) {
            check(columns.empty());
            break;
        }
        check(columns.size() == tiles);
        for (unsigned i = 0; i < tiles; ++i)
            check(columns[i] == int(i));
        check(buffer.size() < before);
    }
    for (DctTile* tile : dct)
        MicroTile::Delete(tile);
    return 0;
}
