#include "bitmap_compression/JpegTranscode.h"

#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/TrueColorTile.h"
#include "threading/Lockable.h"

#include <algorithm>

namespace service::bmp_processing {

namespace {

constexpr size_t cTileRgbBytes = size_t(JpegCoder::cTileSize) * 3;
constexpr int cRowWords = int(JpegCoder::cRowBytes / sizeof(unsigned int));

// Tile i's first RGB row in the coder's pixel buffer (4-byte aligned: 48 i from an aligned start).
unsigned int* tileRows(size_t i)
{
    return reinterpret_cast<unsigned int*>(gSharedCoder.PixelBuffer() + i * cTileRgbBytes);
}

// Refuses a source and target of different lengths; else calls strip(start, n) for each strip of
// up to the coder's maximum of the `count` tiles, under the shared coder's lock, until one fails.
template <class Strip> hx::ErrorID inStrips(size_t count, size_t otherCount, Strip const& strip)
{
    if (count != otherCount)
        return hx::hx_WrongParameter;
    gSharedCoder.Init();
    hx::threading::ScopedLock lock(gSharedCoder);
    for (size_t start = 0; start < count; start += JpegCoder::cMaxStripTiles) {
        hx::ErrorID const result = strip(start, std::min<size_t>(JpegCoder::cMaxStripTiles, count - start));
        if (result != hx::NoError)
            return result;
    }
    return hx::NoError;
}

} // namespace

hx::ErrorID TranscodeTrueColor2Jpeg(std::span<TrueColorTile const* const> from, std::span<DctTile* const> to)
{
    return inStrips(from.size(), to.size(), [&](size_t start, size_t n) {
        if (!gSharedCoder.ready())
            return hx::dl_JPEG_Error;
        for (size_t i = 0; i < n; ++i)
            from[start + i]->CopyOut24(tileRows(i), cRowWords);
        return gSharedCoder.PixelsToCoefficients(unsigned(n),
            [&to, start](jvirt_barray_control* const* arrays, jpeg_decompress_struct const& cinfo, int column) {
                return to[start + size_t(column)]->CopyInCoeff(arrays, cinfo, column);
            });
    });
}

hx::ErrorID TranscodeJpeg2TrueColor(std::span<DctTile const* const> from, std::span<TrueColorTile* const> to)
{
    return inStrips(from.size(), to.size(), [&](size_t start, size_t n) {
        hx::ErrorID const result = gSharedCoder.CoefficientsToPixels(unsigned(n),
            [&from, start](jvirt_barray_control* const* arrays, jpeg_compress_struct const& cinfo, int column,
                int row) { return from[start + size_t(column)]->CopyOutCoeff(arrays, cinfo, column, row); });
        if (result != hx::NoError)
            return result;
        for (size_t i = 0; i < n; ++i)
            to[start + i]->CopyIn24(tileRows(i), cRowWords);
        return hx::NoError;
    });
}

} // namespace service::bmp_processing
