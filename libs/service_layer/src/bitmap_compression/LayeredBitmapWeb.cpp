// The web format: a layer inside a rectangle of tile positions as an image any PNG or JPEG decoder
// shows, for the session recording. The PNG rows come straight from the tiles, one pixel row of a
// tile row at a time; positions without a tile and positions outside the update are marked with
// the codec's stamp colours. The readers take such images back into true-colour and DCT tiles;
// they trust no size in an image: the rectangle, the header and the rows are checked before any
// tile or buffer is made for them.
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

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace service::bmp_processing {

namespace {

constexpr uint8_t cNoTileIndex = 253;
constexpr uint8_t cNotSentIndex = 254;
// A web image is at most as wide or high as a JPEG may be, and of at most as many tiles as the
// JPEG coder decodes at once; the PNG reader keeps the same bounds.
constexpr int cMaxWebImageSide = JPEG_MAX_DIMENSION / cTileWidth;

hx::ErrorID refuseWebImage(char const* kind, hx::Rect const& rect, char const* what)
{
    HX_LOG(LogError) << kind << " for " << rect << " not read: " << what << std::endl;
    return hx::hx_WrongFormat;
}

// A rectangle a reader may fill: inside the first quadrant, within the grid cap and the image bounds.
bool isWebReadable(hx::Rect const& rect)
{
    return rect.left >= 0 && rect.top >= 0 && LayeredBitmapEx::isAcceptedSize(rect.right, rect.bottom)
        && rect.Width() <= cMaxWebImageSide && rect.Height() <= cMaxWebImageSide
        && int64_t(rect.Width()) * rect.Height() <= JpegCoder::cMaxImageTiles;
}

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

hx::ErrorID LayeredBitmapEx::deserialize_web_format(LAYER layer, hx::Region const& region, bool incremental,
    hx::mem::MemoryAtomList& primary, hx::mem::MemoryAtomList& secondary, hx::BitArray& changed)
{
    if (layer != DCT_LAYER)
        return hx::NoError;
    return deserializeDctLayer(region, incremental, primary, secondary, changed);
}

hx::ErrorID LayeredBitmapEx::deserializeTrueColorLayerFromPng(
    hx::Rect const& rect, hx::mem::MemoryAtomList& png, hx::BitArray&)
{
    checkUse("LayeredBitmapEx::deserializeTrueColorLayerFromPng");
    if (rect.IsEmpty())
        return hx::NoError;
    if (!isWebReadable(rect))
        return refuseWebImage("PNG", rect, "rectangle beyond the grid");
    hx::PngBitmap image;
    image.readChunks(png);
    hx::IHDR const* const header = image.find<hx::IHDR>("IHDR");
    hx::IDAT* const imageData = image.find<hx::IDAT>("IDAT");
    hx::PLTE const* const palette = image.find<hx::PLTE>("PLTE");
    if (image.signature.bytes != hx::PngSignature::cSignature)
        return refuseWebImage("PNG", rect, "no PNG signature");
    if (image.error != hx::NoError)
        return refuseWebImage("PNG", rect, "damaged chunk");
    if (header == nullptr || imageData == nullptr)
        return refuseWebImage("PNG", rect, "no header or no image data");
    auto const colourType = hx::PNG_COLORTYPE(header->colortype);
    if (header->depth != 8 || header->compM != 0 || header->filter != 0 || header->interlace != 0
        || (colourType != hx::PNG_COLORTYPE_RGB && colourType != hx::PNG_COLORTYPE_PALETTE)
        || (colourType == hx::PNG_COLORTYPE_PALETTE && palette == nullptr))
        return refuseWebImage("PNG", rect, "neither 8-bit RGB nor indexed, or interlaced");
    // The rectangle bounds what is inflated: the image is as wide as the rectangle and at most as
    // high; a last band of fewer than 16 rows is read as it is.
    uint32_t const columns = uint32_t(rect.Width()) * cTileWidth;
    if (header->width != columns || header->height == 0 || header->height > uint32_t(rect.Height()) * cTileHeight)
        return refuseWebImage("PNG", rect, "image not of the rectangle's size");
    image.inflateImage();
    if (image.error != hx::NoError)
        return refuseWebImage("PNG", rect, "image data does not inflate");
    if (!PreserveWorkSize(rect, TRUE_COLOR_LAYER))
        return refuseWebImage("PNG", rect, "rectangle beyond the grid");

    uint32_t const rows = header->height;
    uint32_t const rowBytes = hx::IDAT::getScanLineSize(header->width, colourType, header->depth);
    size_t const bufferPixels = size_t(columns) * cTileHeight;
    if (mRowBuffer.size() < bufferPixels)
        mRowBuffer.resize(bufferPixels);
    hx::mem::MemoryAtomList::iterator it = imageData->image.begin();
    uint64_t remaining = imageData->image.size();
    for (uint32_t bandTop = 0; bandTop < rows; bandTop += cTileHeight) {
        uint32_t const bandRows = std::min<uint32_t>(cTileHeight, rows - bandTop);
        for (uint32_t k = 0; k < bandRows; ++k) {
            hx::ErrorID result = hx::hx_WrongFormat;
            if (remaining >= rowBytes) {
                unsigned char* line = imageData->getScanLineBuffer(rowBytes);
                it >> std::pair<void*, uint32_t>(line, rowBytes);
                remaining -= rowBytes;
                result = hx::IDAT::copyScanline(
                    mRowBuffer.data() + size_t(k) * columns, line, columns, colourType, header->depth, palette);
            }
            if (result != hx::NoError) {
                HX_LOG(LogError) << "problem in decoding png image!" << std::endl;
                return result;
            }
        }
        // A last band of fewer rows keeps, below them, what the buffer held before.
        int const y = rect.top + int(bandTop / cTileHeight);
        for (int x = rect.left; x < rect.right; ++x) {
            MicroTile*& s = slot(TRUE_COLOR_LAYER, hx::Point { x, y });
            if (s == nullptr)
                s = MicroTile::Create(TRUE_COLOR);
            s->CopyIn(mRowBuffer.data() + size_t(x - rect.left) * cTileWidth, int(columns), TileMask::g_allSet);
        }
    }
    return hx::NoError;
}

hx::ErrorID LayeredBitmapEx::deserializeDctLayer(hx::Rect const& rect, bool incremental, hx::mem::MemoryAtomList& jpeg)
{
    checkUse("LayeredBitmapEx::deserializeDctLayer");
    if (rect.IsEmpty())
        return hx::NoError;
    if (!isWebReadable(rect) || !PreserveWorkSize(rect, DCT_LAYER))
        return refuseWebImage("JPEG", rect, "rectangle beyond the grid");
    hx::ErrorID const result = gSharedCoder.ReadImageCoefficients(jpeg, hx::Point { rect.Width(), rect.Height() },
        [this, &rect, incremental](
            jvirt_barray_control* const* arrays, jpeg_decompress_struct const& cinfo, int column, int row) {
            MicroTile*& s = slot(DCT_LAYER, hx::Point { rect.left + column, rect.top + row });
            if (s == nullptr)
                s = MicroTile::Create(DCT);
            auto* tile = static_cast<DctTile*>(s);
            return incremental ? tile->CopyInDeltaCoeff(arrays, cinfo, column, row)
                               : tile->CopyInCoeff(arrays, cinfo, column, row);
        });
    if (result != hx::NoError)
        HX_LOG(LogError) << "JPEG for " << rect << " not read: " << result << std::endl;
    return result;
}

} // namespace service::bmp_processing
