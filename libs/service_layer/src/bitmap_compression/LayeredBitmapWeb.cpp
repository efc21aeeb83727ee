// The web format's writers: a layer inside a rectangle of tile positions as an image any PNG or
// JPEG decoder shows, for the session recording. The PNG rows come straight from the tiles, one
// pixel row of a tile row at a time; positions without a tile and positions outside the update
// are marked with the codec's stamp colours.
#include "bitmap_compression/LayeredBitmapEx.h"

#include "FullLog.h"
#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/PngChunk.h"
#include "graphic/PngImage.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "mem/StatBitArray.h"
#include "threading/Lockable.h"

#include <array>
#include <cstdint>
#include <vector>

namespace service::bmp_processing {

namespace {

constexpr uint8_t cNoTileIndex = 253;
constexpr uint8_t cNotSentIndex = 254;

// Signature and header into `header`; the rows, which `rowOf` writes for the tiles, into an IDAT.
// rowOf(tile, row, out) writes one pixel row of a present tile; `stamp(bytes, index)` the 16
// pixels of a marked position. Answers the tiles taken from the layer.
template <class RowOf, class Stamp>
unsigned writePngRows(LayeredBitmapEx const& bitmap, LAYER layer, hx::PNG_COLORTYPE colourType,
    hx::mem::MemoryAtomList& header, hx::IDAT& idat, hx::Rect const& rect, hx::BitArray const* mask,
    hx::StatBitArray const* coarse, hx::StatBitArray* sent, RowOf const& rowOf, Stamp const& stamp)
{
    int const columns = rect.IsEmpty() ? 0 : rect.right - rect.left;
    int const rows = rect.IsEmpty() ? 0 : rect.bottom - rect.top;
    hx::IHDR ihdr;
    ihdr.width = uint32_t(columns * cTileWidth);
    ihdr.height = uint32_t(rows * cTileHeight);
    ihdr.depth = 8;
    ihdr.colortype = uint8_t(colourType);
    hx::PngSignature().serialize(header);
    ihdr.serialize(header);

    unsigned taken = 0;
    std::vector<MicroTile const*> tiles(static_cast<size_t>(columns));
    std::vector<bool> eligible(static_cast<size_t>(columns));
    for (int y = rect.top; y < rect.top + rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            hx::Point const pos { rect.left + x, y };
            eligible[size_t(x)] = LayeredBitmapEx::isTileAllowed(pos, mask, coarse, sent);
            tiles[size_t(x)] = eligible[size_t(x)] ? bitmap.getTile(pos, layer) : nullptr;
            taken += tiles[size_t(x)] != nullptr;
        }
        for (int r = 0; r < cTileHeight; ++r) {
            uint8_t const filter = 0;
            idat.image.push_back(&filter, 1);
            for (int x = 0; x < columns; ++x) {
                if (tiles[size_t(x)])
                    rowOf(*tiles[size_t(x)], r, idat.image);
                else
                    stamp(idat.image, eligible[size_t(x)] ? cNoTileIndex : cNotSentIndex);
            }
        }
    }
    return taken;
}

} // namespace

void LayeredBitmapEx::serialize_web_format(hx::mem::MemoryAtomList& header, hx::mem::MemoryAtomList& data, LAYER layer,
    hx::Rect const& rect, hx::BitArray const* mask) const
{
    if (layer == PALETTE_LAYER)
        serializePaletteLayerAsPng(header, data, rect, mask, nullptr, nullptr);
    else if (layer == TRUE_COLOR_LAYER)
        serializeTrueColorLayerAsPng(header, data, rect, mask, nullptr, nullptr);
    else if (layer == DCT_LAYER)
        serializeDctLayer(true, data, rect, mask);
}

unsigned LayeredBitmapEx::serializePaletteLayerAsPng(hx::mem::MemoryAtomList& header, hx::mem::MemoryAtomList& data,
    hx::Rect const& rect, hx::BitArray const* mask, hx::StatBitArray const* coarse, hx::StatBitArray* sent) const
{
    if (!isAllocated(PALETTE_LAYER))
        return 0;
    std::vector<unsigned int> colours(cPaletteSize, 0u);
    colours[cNoTileIndex] = TRANSPARENT_STAMP;
    colours[cNotSentIndex] = EMPTY_STAMP;
    hx::IDAT idat;
    unsigned const taken = writePngRows(
        *this, PALETTE_LAYER, hx::PNG_COLORTYPE_PALETTE, header, idat, rect, mask, coarse, sent,
        [&colours](MicroTile const& tile, int row, hx::mem::MemoryAtomList& out) {
            auto const& paletteTile = static_cast<PaletteBasedTile const&>(tile);
            if (row == 0)
                paletteTile.ExportColorTable(colours);
            paletteTile.SerializeRow(out, row);
        },
        [](hx::mem::MemoryAtomList& out, uint8_t index) {
            std::array<uint8_t, cTileWidth> run;
            run.fill(index);
            out.push_back(run.data(), uint32_t(run.size()));
        });
    hx::PLTE plte;
    plte.count = cPaletteSize;
    for (uint32_t i = 0; i < cPaletteSize; ++i)
        plte.palette[i] = { uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i]) };
    plte.serialize(data);
    idat.serialize(data);
    hx::IEND().serialize(data);
    return taken;
}

unsigned LayeredBitmapEx::serializeTrueColorLayerAsPng(hx::mem::MemoryAtomList& header, hx::mem::MemoryAtomList& data,
    hx::Rect const& rect, hx::BitArray const* mask, hx::StatBitArray const* coarse, hx::StatBitArray* sent) const
{
    if (!isAllocated(TRUE_COLOR_LAYER))
        return 0;
    hx::IDAT idat;
    unsigned const taken = writePngRows(
        *this, TRUE_COLOR_LAYER, hx::PNG_COLORTYPE_RGB, header, idat, rect, mask, coarse, sent,
        [](MicroTile const& tile, int row, hx::mem::MemoryAtomList& out) {
            static_cast<TrueColorTile const&>(tile).SerializeRgbRow(out, row);
        },
        [](hx::mem::MemoryAtomList& out, uint8_t index) {
            uint32_t const colour = index == cNoTileIndex ? TRANSPARENT_STAMP : EMPTY_STAMP;
            std::array<uint8_t, cTileWidth * 3> run;
            for (size_t i = 0; i < run.size(); i += 3) {
                run[i] = uint8_t(colour >> 16);
                run[i + 1] = uint8_t(colour >> 8);
                run[i + 2] = uint8_t(colour);
            }
            out.push_back(run.data(), uint32_t(run.size()));
        });
    idat.serialize(data);
    hx::IEND().serialize(data);
    return taken;
}

unsigned LayeredBitmapEx::serializeDctLayer(
    bool withTables, hx::mem::MemoryAtomList& data, hx::Rect const& rect, hx::BitArray const* mask) const
{
    if (!isAllocated(DCT_LAYER) || rect.IsEmpty())
        return 0;
    hx::threading::ScopedLock lock(gSharedCoder);
    unsigned written = 0;
    hx::ErrorID const result
        = gSharedCoder.WriteCoefficients(data, hx::Point { rect.right - rect.left, rect.bottom - rect.top }, withTables,
            [&](JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_compress_struct const& cinfo, int column,
                int row) {
                hx::Point const pos { rect.left + column, rect.top + row };
                auto const* tile = isTileAllowed(pos, mask, nullptr, nullptr)
                    ? static_cast<DctTile const*>(getTile(pos, DCT_LAYER))
                    : nullptr;
                written += tile != nullptr;
                return (tile ? *tile : mEmptyDctTile).CopyOutCoeff(arrays, cinfo, column, row);
            });
    if (result != hx::NoError)
        HX_LOG(LogError) << "JPEG of " << rect << " not written: " << result << std::endl;
    return written;
}

} // namespace service::bmp_processing
