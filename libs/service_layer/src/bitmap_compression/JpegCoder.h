// service::bmp_processing::JpegCoder: the one process-wide libjpeg compressor and decompressor that
// every layered tile bitmap shares (gSharedCoder), set once by Init to what both ends of the tile
// formats assume: RGB in, YCbCr with 2x2 luma and 1x1 chroma sampling (a 16x16 tile is one MCU of
// six blocks), baseline Huffman coding with the standard tables, quality 40. Init writes those
// tables once and loads them into the decompressor, so strips travel abbreviated, without tables.
//
// A strip is one JPEG image 16 pixels high whose i-th 16-pixel column is tile i, up to 512 tiles.
// Tiles move in and out as coefficients through the PutTile and TakeTile callbacks (a DCT tile's
// coefficient copies), so no pixel is decoded on the way; PixelsToCoefficients and
// CoefficientsToPixels transcode a strip through mPixelBuffer, where tile i's RGB rows start at
// byte 48 i, rows cRowBytes apart.
//
// Threads: any. Every operation takes the coder's recursive lock for its whole run; a caller that
// fills or reads PixelBuffer holds the lock around that and the transcoding call. The library's
// fatal errors jump back into the running operation (setjmp), which abandons the image, leaves
// the codec in its start state and answers an error; the callbacks must not hold objects with
// destructors across their library calls. A strip that ends early is abandoned without handing
// any coefficient to a tile.
#pragma once

#include "ErrorID.h"
#include "graphic/JpegErrors.h"
#include "graphic/Rect.h"
#include "threading/Lockable.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace hx::mem {
class MemoryAtomList;
}

namespace service::JpegLib {
using ::jpeg_common_struct;
using ::jpeg_compress_struct;
using ::jpeg_decompress_struct;
using ::jvirt_barray_control;
} // namespace service::JpegLib

namespace service::bmp_processing {

struct JpegDecoderEx;
struct JpegEncoderEx;

class JpegCoder : public hx::threading::Lockable {
public:
    static constexpr int cTileSize = 16;
    static constexpr unsigned cMaxStripTiles = 512;
    static constexpr size_t cRowBytes = size_t(cMaxStripTiles) * cTileSize * 3;
    static constexpr size_t cPixelBufferBytes = cTileSize * cRowBytes;
    static constexpr int cQuality = 40;
    // The largest image ReadImageCoefficients decodes: an 8K screen's tiles, about 100 MiB of
    // coefficients, which libjpeg holds for the whole image at once.
    static constexpr int64_t cMaxImageTiles = int64_t(1) << 17;

    // Fills the tile at (column, row) of the image into the compressor's coefficient arrays;
    // false abandons the image.
    using PutTile = std::function<bool(
        JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_compress_struct const& cinfo, int column, int row)>;
    // Takes tile `column` of a strip from the decompressor's coefficient arrays; false abandons.
    using TakeTile = std::function<bool(
        JpegLib::jvirt_barray_control* const* arrays, JpegLib::jpeg_decompress_struct const& cinfo, int column)>;
    // Takes the tile at (column, row) of an image; false abandons.
    using TakeImageTile = std::function<bool(JpegLib::jvirt_barray_control* const* arrays,
        JpegLib::jpeg_decompress_struct const& cinfo, int column, int row)>;

    JpegCoder();
    ~JpegCoder() override;
    JpegCoder(JpegCoder const&) = delete;
    JpegCoder& operator=(JpegCoder const&) = delete;

    // Creates and sets up both codecs and the pixel buffer; only the first call does anything.
    void Init();
    // Whether Init has succeeded; the operations answer dl_JPEG_Error before.
    bool ready() const { return mReady; }

    // libjpeg's message as an error line of our log.
    static void output_message(JpegLib::jpeg_common_struct* cinfo);
    // libjpeg's fatal error: logged, then back to the running operation.
    [[noreturn]] static void error_exit(JpegLib::jpeg_common_struct* cinfo);

    // Appends one image of tiles.x by tiles.y tiles, each filled by put, to out: complete with
    // its tables, or abbreviated (the strips of the binary format). hx_WrongParameter for a size
    // the format cannot hold, dl_JPEG_Error when libjpeg or put fails (out may hold a partial
    // datastream then).
    hx::ErrorID WriteCoefficients(
        hx::mem::MemoryAtomList& out, hx::Point const& tiles, bool withTables, PutTile const& put);
    // Reads the strip of `tiles` tiles at the front of in and hands every column to take; the
    // strip's bytes leave the list when it was read whole. hx_WrongFormat for an image that is not
    // such a strip in this coder's sampling, dl_JPEG_Error when the data ends early or libjpeg
    // fails; take is called only once all coefficients are there.
    hx::ErrorID ReadCoefficients(hx::mem::MemoryAtomList& in, unsigned tiles, TakeTile const& take);
    // Reads the image of tiles.x by tiles.y tiles at the front of in, complete with its tables or
    // abbreviated on the shared ones, and hands every tile to take, row by row; the image's bytes
    // leave the list when it was read whole. hx_WrongParameter for a size of no tile or beyond
    // cMaxImageTiles; hx_WrongFormat for an image of another size or sampling; dl_JPEG_Error when
    // the data ends early or libjpeg fails. take is called only once all coefficients are there.
    hx::ErrorID ReadImageCoefficients(hx::mem::MemoryAtomList& in, hx::Point const& tiles, TakeImageTile const& take);

    // The RGB rows of one strip; null before Init. The caller holds the lock (checked in debug
    // builds), and keeps holding it through the transcoding call that reads or fills the rows.
    unsigned char* PixelBuffer();
    // Compresses the first `tiles` tiles of the pixel buffer and hands their coefficients to take;
    // the caller holds the lock.
    hx::ErrorID PixelsToCoefficients(unsigned tiles, TakeTile const& take);
    // Decodes the coefficients put gives for `tiles` tiles into the pixel buffer. A decoding error
    // is logged and answered; the rows decoded before it stay in the buffer. The caller holds the lock.
    hx::ErrorID CoefficientsToPixels(unsigned tiles, PutTile const& put);

private:
    bool createCodecs(JpegEncoderEx& tablesOut);
    bool loadTables(JpegDecoderEx& tablesIn);
    hx::ErrorID writeImage(JpegEncoderEx& destination, hx::Point const& tiles, bool withTables, PutTile const& put);
    hx::ErrorID readStrip(JpegDecoderEx& source, unsigned tiles, TakeTile const& take);
    hx::ErrorID readImage(JpegDecoderEx& source, hx::Point const& tiles, TakeImageTile const& take);
    hx::ErrorID compressPixels(JpegEncoderEx& destination, unsigned tiles);
    hx::ErrorID decodePixels(JpegDecoderEx& source, unsigned tiles);
    // A datastream may carry tables of its own, which libjpeg keeps: put back the shared ones.
    void restoreTables();

    std::unique_ptr<unsigned char[]> mPixelBuffer;
    jpeg_compress_struct mCompress {};
    jpeg_decompress_struct mDecompress {};
    hx::JumpingErrorManager mErrorManager {};
    JQUANT_TBL mQuantTables[2] {};
    JHUFF_TBL mDcTables[2] {};
    JHUFF_TBL mAcTables[2] {};
    std::once_flag mInitOnce;
    bool mReady = false;
};

// The coder every layered tile bitmap uses; Init on the first bitmap's construction.
extern JpegCoder gSharedCoder;

} // namespace service::bmp_processing
