// Reads whatever bytes an update might carry through the binary tile format's readers.
// Input: byte 0 chooses the layer (value mod 3) and the incremental DCT form (bit 7); bytes 1-8
// are two rectangles (left, top, right, bottom) whose union is the region; bytes 9-10 the primary
// stream's length, least significant first; then the primary stream, then the secondary stream.
// Oracles: only positions of the region are marked changed, each of them then holds a tile of the
// layer, and the grid stays within its cap.
#include "bitmap_compression/LayeredBitmapEx.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace service::bmp_processing;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

constexpr size_t cHeader = 11;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < cHeader)
        return 0;
    LAYER const layer = LAYER(data[0] % 3);
    bool const incremental = (data[0] & 0x80) != 0;
    hx::Region region(hx::Rect { data[1], data[2], data[3], data[4] });
    region.AddRect(hx::Rect { data[5], data[6], data[7], data[8] });
    size_t const primaryBytes = std::min<size_t>(size - cHeader, size_t(data[9]) | size_t(data[10]) << 8);
    hx::mem::MemoryAtomList primary(data + cHeader, uint32_t(primaryBytes));
    hx::mem::MemoryAtomList secondary(data + cHeader + primaryBytes, uint32_t(size - cHeader - primaryBytes));

    LayeredBitmapEx bitmap(hx::Point { 4, 4 });
    hx::BitArray changed(hx::Point { 256, 256 });
    bitmap.deserialize_tvx8_format(layer, region, incremental, primary, secondary, changed);
    check(int64_t(bitmap.size().x) * bitmap.size().y <= LayeredBitmapEx::cMaxGridTiles);
    for (hx::BitArray::iterator it({ 0, 0 }, changed); !it.atEnd(); ++it) {
        check(region.PointInRegion(*it));
        MicroTile const* tile = bitmap.getTile(*it, layer);
        check(tile != nullptr);
        check(LayeredBitmapEx::ColorGroupToLayer[size_t(tile->GetType())] == layer);
    }
    return 0;
}
