// Reads whatever bytes a web image might hold through the web tile format's readers.
// Input: byte 0 chooses the reader (value mod 3: the PNG into true-colour tiles, the JPEG into DCT
// tiles, the web format's DCT layer in its binary form) and the incremental form (bit 7); bytes
// 1-4 are a rectangle (left and top signed, then width and height up to 16 tiles); bytes 5-6 the
// binary form's primary stream length, least significant first; then the image, or the primary
// stream and then the secondary stream.
// Oracles: tiles only inside the rectangle, each of the layer read into; a JPEG read without error
// gives every position of the rectangle a tile; the PNG reader marks nothing changed; the binary
// reader marks only positions that hold a tile; the grid stays within its cap.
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

constexpr size_t cHeader = 7;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < cHeader)
        return 0;
    int const reader = data[0] % 3;
    bool const incremental = (data[0] & 0x80) != 0;
    int const left = int8_t(data[1]);
    int const top = int8_t(data[2]);
    hx::Rect const rect { left, top, left + data[3] % 17, top + data[4] % 17 };
    size_t const primaryBytes = std::min<size_t>(size - cHeader, size_t(data[5]) | size_t(data[6]) << 8);

    LayeredBitmapEx bitmap(hx::Point {});
    hx::BitArray changed(hx::Point { 160, 160 });
    LAYER const layer = reader == 0 ? TRUE_COLOR_LAYER : DCT_LAYER;
    hx::ErrorID result = hx::NoError;
    if (reader == 2) {
        hx::mem::MemoryAtomList primary(data + cHeader, uint32_t(primaryBytes));
        hx::mem::MemoryAtomList secondary(data + cHeader + primaryBytes, uint32_t(size - cHeader - primaryBytes));
        result = bitmap.deserialize_web_format(DCT_LAYER, hx::Region(rect), incremental, primary, secondary, changed);
    } else {
        hx::mem::MemoryAtomList image(data + cHeader, uint32_t(size - cHeader));
        result = reader == 0 ? bitmap.deserializeTrueColorLayerFromPng(rect, image, changed)
                             : bitmap.deserializeDctLayer(rect, incremental, image);
    }

    check(int64_t(bitmap.size().x) * bitmap.size().y <= LayeredBitmapEx::cMaxGridTiles);
    for (int y = 0; y < bitmap.size().y; ++y)
        for (int x = 0; x < bitmap.size().x; ++x) {
            bool const inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            MicroTile const* tile = bitmap.getTile({ x, y }, layer);
            check(inside || tile == nullptr);
            check(tile == nullptr || LayeredBitmapEx::ColorGroupToLayer[size_t(tile->GetType())] == layer);
            if (reader == 1 && result == hx::NoError)
                check(!inside || tile != nullptr);
        }
    for (hx::BitArray::iterator it({ 0, 0 }, changed); !it.atEnd(); ++it) {
        check(reader == 2);
        check(bitmap.getTile(*it, DCT_LAYER) != nullptr);
    }
    return 0;
}
