/*
 * Encodes and decodes JPEG data in memory with one long-lived libjpeg compressor and decompressor,
 * handing coefficients to and from callbacks tile by tile. Init runs first: it creates both codecs
 * and passes the compressor's tables to the decompressor, so that later strips can travel without
 * tables. Pixel conversions go through the same paths by way of a temporary strip: pixels are
 * compressed and their coefficients read back, or coefficients are written and then decoded into
 * the shared pixel buffer. The lock guards the codecs, the buffer and the single error manager.
 */
#include "bitmap_compression/JpegCoder.h"

#include "FullLog.h"
#include "bitmap_compression/JpegMemoryStreams.h"
#include "mem/MemoryAtomList.h"
#include "policies/CallPolicy.h"
#include "threading/Lockable.h"

#include <cstring>

namespace service::bmp_processing {

// Needs a successful Init before use; until then transfers with valid arguments answer
// dl_JPEG_Error and PixelBuffer has no memory to give.
JpegCoder gSharedCoder;

namespace {

constexpr int cCoderComponents = 3;
// Luma 2x2, chroma 1x1: one 16x16 tile is one MCU.
constexpr int cCoderSampling[cCoderComponents] = { 2, 1, 1 };
constexpr int cCoderMaxSampling = 2;
constexpr int cCoderBlockSize = 8;

// Rounds up to whole blocks, a block of sampling 1 covering 16 pixels. For 40 pixels, sampling 2
// gives (80 + 15) / 16 = 5 and sampling 1 gives (40 + 15) / 16 = 3.
JDIMENSION blocksFor(JDIMENSION pixels, int sampling)
{
    JDIMENSION const unit = JDIMENSION(cCoderMaxSampling * cCoderBlockSize);
    return (pixels * JDIMENSION(sampling) + unit - 1) / unit;
}

bool hasCoderSampling(jpeg_decompress_struct const& cinfo)
{
    if (cinfo.num_components != cCoderComponents || cinfo.comp_info == nullptr)
        return false;
    for (int c = 0; c < cCoderComponents; ++c)
        if (cinfo.comp_info[c].h_samp_factor != cCoderSampling[c]
            || cinfo.comp_info[c].v_samp_factor != cCoderSampling[c])
            return false;
    return true;
}

bool isStrip(jpeg_decompress_struct const& cinfo, unsigned tiles)
{
    return cinfo.image_width == JDIMENSION(tiles) * JpegCoder::cTileSize && cinfo.image_height == JpegCoder::cTileSize
        && hasCoderSampling(cinfo);
}

// Checks the arrays libjpeg really made before tiles are taken from them: a strip of 3 tiles must
// be 6 luma and 3 chroma blocks wide, 2 and 1 high.
bool hasStripBlocks(jpeg_decompress_struct const& cinfo, unsigned tiles)
{
    for (int c = 0; c < cCoderComponents; ++c)
        if (cinfo.comp_info[c].width_in_blocks != blocksFor(cinfo.image_width, cCoderSampling[c])
            || cinfo.comp_info[c].height_in_blocks != blocksFor(cinfo.image_height, cCoderSampling[c])
            || cinfo.comp_info[c].width_in_blocks != JDIMENSION(tiles) * JDIMENSION(cCoderSampling[c]))
            return false;
    return true;
}

// An image of exactly tiles.x by tiles.y tiles: libjpeg decodes the whole image at once, so its
// size is the caller's choice, never the file's.
bool isImageOf(jpeg_decompress_struct const& cinfo, hx::Point const& tiles)
{
    return cinfo.image_width == JDIMENSION(tiles.x) * JpegCoder::cTileSize
        && cinfo.image_height == JDIMENSION(tiles.y) * JpegCoder::cTileSize && hasCoderSampling(cinfo);
}

} // namespace

JpegCoder::JpegCoder() = default;

// Destroying the codecs also frees the tables and the other memory libjpeg allocated for them.
JpegCoder::~JpegCoder()
{
    // Both are no-ops on a codec that was never created.
    jpeg_destroy_compress(&mCompress);
    jpeg_destroy_decompress(&mDecompress);
}

void JpegCoder::output_message(JpegLib::jpeg_common_struct* cinfo)
{
    // libjpeg's formatter writes without a length of its own and relies on the buffer having this
    // size.
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    HX_LOG(LogError) << text << std::endl;
}

// libjpeg does not expect this handler to return, so it jumps to the setjmp recorded last. Both
// codecs share that one jump buffer: each function that calls into libjpeg must set it anew,
// because the target is dead once the function that set it has returned.
void JpegCoder::error_exit(JpegLib::jpeg_common_struct* cinfo)
{
    output_message(cinfo);
    hx::jumpBack(cinfo);
}

void JpegCoder::Init()
{
    // A failed setup returns normally, so call_once counts it as done and does not try again;
    // mReady then stays false for good.
    std::call_once(mInitOnce, [this] {
        mCompress.err = hx::installErrorManager(mErrorManager);
        mErrorManager.pub.error_exit = error_exit;
        mErrorManager.pub.output_message = output_message;
        mDecompress.err = &mErrorManager.pub;
        hx::mem::MemoryAtomList tables;
        JpegEncoderEx tablesOut(mCompress, tables);
        if (!createCodecs(tablesOut))
            return;
        // Built only now because creating the decompressor clears its struct, which would lose a
        // source attached earlier.
        JpegDecoderEx tablesIn(mDecompress, tables);
        if (!loadTables(tablesIn))
            return;
        // Kept as the reference for restoreTables, since an incoming image may carry tables that
        // overwrite the decompressor's.
        for (int i = 0; i < 2; ++i) {
            mQuantTables[i] = *mDecompress.quant_tbl_ptrs[i];
            mDcTables[i] = *mDecompress.dc_huff_tbl_ptrs[i];
            mAcTables[i] = *mDecompress.ac_huff_tbl_ptrs[i];
        }
        mPixelBuffer.reset(new unsigned char[cPixelBufferBytes]);
        mReady = true;
    });
}

bool JpegCoder::createCodecs(JpegEncoderEx& tablesOut)
{
    if (setjmp(mErrorManager.jump) != 0) {
        HX_LOG(LogError) << "the JPEG coder could not be set up" << std::endl;
        return false;
    }
    jpeg_CreateCompress(&mCompress, JPEG_LIB_VERSION, sizeof mCompress);
    mCompress.client_data = &tablesOut;
    // Creating the compressor clears the struct but for a few fields such as err, so the
    // destination has to be attached afterwards.
    mCompress.dest = &tablesOut.mDestination;
    mCompress.in_color_space = JCS_RGB;
    mCompress.input_components = cCoderComponents;
    // Derives its settings from in_color_space, which must therefore be set before: RGB input
    // gives YCbCr with 2 by 2 luma and 1 by 1 chroma, the sampling the strip checks demand.
    jpeg_set_defaults(&mCompress);
    // TRUE limits the quantiser steps to 255, as baseline JPEG requires.
    jpeg_set_quality(&mCompress, cQuality, TRUE);
    jpeg_CreateDecompress(&mDecompress, JPEG_LIB_VERSION, sizeof mDecompress);
    // SOI, both quantisation tables, the four Huffman tables, EOI; marks them sent.
    jpeg_write_tables(&mCompress);
    return tablesOut.mError == 0;
}

bool JpegCoder::loadTables(JpegDecoderEx& tablesIn)
{
    if (setjmp(mErrorManager.jump) != 0) {
        HX_LOG(LogError) << "the JPEG coder could not load its tables" << std::endl;
        return false;
    }
    // FALSE allows a stream without an image; with TRUE, libjpeg would treat the tables-only
    // stream as an error.
    return jpeg_read_header(&mDecompress, FALSE) == JPEG_HEADER_TABLES_ONLY && tablesIn.mError == 0;
}

// Puts back the decompressor's own tables after a read. Without this, a strip written without
// tables would be decoded with those of whichever image came before. Callers run it after failed
// reads too, since tables may have been replaced before the error, and while they still hold the
// lock. It makes no libjpeg calls, so it needs no setjmp.
void JpegCoder::restoreTables()
{
    for (int i = 0; i < 2; ++i) {
        JQUANT_TBL* quant = mDecompress.quant_tbl_ptrs[i];
        if (quant != nullptr && std::memcmp(quant->quantval, mQuantTables[i].quantval, sizeof quant->quantval) != 0)
            *quant = mQuantTables[i];
        for (auto [table, saved] : { std::pair { mDecompress.dc_huff_tbl_ptrs[i], &mDcTables[i] },
                 std::pair { mDecompress.ac_huff_tbl_ptrs[i], &mAcTables[i] } }) {
            if (table != nullptr
                && (std::memcmp(table->bits, saved->bits, sizeof table->bits) != 0
                    || std::memcmp(table->huffval, saved->huffval, sizeof table->huffval) != 0))
                *table = *saved;
        }
    }
}

hx::ErrorID JpegCoder::WriteCoefficients(
    hx::mem::MemoryAtomList& out, hx::Point const& tiles, bool withTables, PutTile const& put)
{
    // libjpeg's limit of 65500 pixels a side allows 65500 / 16 = 4093 whole tiles.
    constexpr int cMaxTiles = int(JPEG_MAX_DIMENSION / cTileSize);
    if (tiles.x < 1 || tiles.y < 1 || tiles.x > cMaxTiles || tiles.y > cMaxTiles)
        return hx::hx_WrongParameter;
    hx::threading::ScopedLock lock(*this);
    if (!mReady)
        return hx::dl_JPEG_Error;
    // Lives here and not in writeImage, because a jump back to the setjmp there would skip its
    // destructor. The lock stays outside for the same reason.
    JpegEncoderEx destination(mCompress, out);
    return writeImage(destination, tiles, withTables, put);
}

// Only plain data lives here: libjpeg may jump back to the setjmp.
hx::ErrorID JpegCoder::writeImage(
    JpegEncoderEx& destination, hx::Point const& tiles, bool withTables, PutTile const& put)
{
    // Reached a second time when libjpeg fails, also from within put. A callback must therefore
    // hold nothing that needs a destructor while it calls libjpeg. The abort frees the image's
    // memory but keeps the codec and its tables for the next call.
    if (setjmp(mErrorManager.jump) != 0) {
        jpeg_abort_compress(&mCompress);
        return hx::dl_JPEG_Error;
    }
    mCompress.image_width = JDIMENSION(tiles.x) * cTileSize;
    mCompress.image_height = JDIMENSION(tiles.y) * cTileSize;
    // The sizes libjpeg derives from the sampling factors when it starts, computed here so that
    // the arrays can be requested before the library's coefficient path begins.
    jvirt_barray_ptr arrays[cCoderComponents];
    // The arrays belong to the image pool, so finishing or aborting releases them. They are not
    // zeroed, which obliges put to fill each block of its tile. The last argument is the number of
    // block rows that may be accessed at once, 2 for luma and 1 for chroma, just what one tile
    // needs.
    for (int c = 0; c < cCoderComponents; ++c) {
        jpeg_component_info const& comp = mCompress.comp_info[c];
        arrays[c] = (*mCompress.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&mCompress), JPOOL_IMAGE,
            FALSE, blocksFor(mCompress.image_width, comp.h_samp_factor),
            blocksFor(mCompress.image_height, comp.v_samp_factor), JDIMENSION(comp.v_samp_factor));
    }
    jpeg_write_coefficients(&mCompress, arrays);
    // jpeg_write_coefficients asks for the tables; the binary format's strips go without them.
    jpeg_suppress_tables(&mCompress, withTables ? FALSE : TRUE);
    // The arrays can be accessed only after jpeg_write_coefficients has allocated them, and their
    // contents are not encoded until jpeg_finish_compress, so the tiles are filled in between.
    for (int row = 0; row < tiles.y; ++row)
        for (int column = 0; column < tiles.x; ++column)
            if (!put(arrays, mCompress, column, row)) {
                jpeg_abort_compress(&mCompress);
                return hx::dl_JPEG_Error;
            }
    if (destination.mError != 0) {
        jpeg_abort_compress(&mCompress);
        return hx::dl_JPEG_Error;
    }
    jpeg_finish_compress(&mCompress);
    // Tested again because the finish does the actual encoding and may be the first to run into a
    // destination error.
    return destination.mError != 0 ? hx::dl_JPEG_Error : hx::NoError;
}

hx::ErrorID JpegCoder::ReadCoefficients(hx::mem::MemoryAtomList& in, unsigned tiles, TakeTile const& take)
{
    hx::threading::ScopedLock lock(*this);
    if (!mReady)
        return hx::dl_JPEG_Error;
    JpegDecoderEx source(mDecompress, in);
    hx::ErrorID const result = readStrip(source, tiles, take);
    restoreTables();
    return result;
}

hx::ErrorID JpegCoder::readStrip(JpegDecoderEx& source, unsigned tiles, TakeTile const& take)
{
    if (setjmp(mErrorManager.jump) != 0) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    if (jpeg_read_header(&mDecompress, TRUE) != JPEG_HEADER_OK || source.mError != 0) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    // A readable JPEG of another size or sampling answers hx_WrongFormat, while damaged data
    // answers dl_JPEG_Error, so the caller can tell them apart.
    if (tiles < 1 || tiles > cMaxStripTiles || !isStrip(mDecompress, tiles)) {
        jpeg_abort_decompress(&mDecompress);
        return hx::hx_WrongFormat;
    }
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&mDecompress);
    if (arrays == nullptr || source.mError != 0 || !hasStripBlocks(mDecompress, tiles)) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    // Tiles are handed over left to right and not taken back: if take refuses column 2, columns 0
    // and 1 have already been delivered. The arrays end with the image, so take must copy what it
    // wants to keep.
    for (unsigned column = 0; column < tiles; ++column)
        if (!take(arrays, mDecompress, int(column))) {
            jpeg_abort_decompress(&mDecompress);
            return hx::dl_JPEG_Error;
        }
    // The whole image was read up to its end marker: this only gives back the bytes consumed.
    jpeg_finish_decompress(&mDecompress);
    return hx::NoError;
}

hx::ErrorID JpegCoder::ReadImageCoefficients(
    hx::mem::MemoryAtomList& in, hx::Point const& tiles, TakeImageTile const& take)
{
    // Multiplied in 64 bits, as 65536 by 65536 tiles make 4294967296, which a 32-bit product
    // cannot hold.
    if (tiles.x < 1 || tiles.y < 1 || int64_t(tiles.x) * tiles.y > cMaxImageTiles)
        return hx::hx_WrongParameter;
    hx::threading::ScopedLock lock(*this);
    if (!mReady)
        return hx::dl_JPEG_Error;
    JpegDecoderEx source(mDecompress, in);
    hx::ErrorID const result = readImage(source, tiles, take);
    restoreTables();
    return result;
}

hx::ErrorID JpegCoder::readImage(JpegDecoderEx& source, hx::Point const& tiles, TakeImageTile const& take)
{
    if (setjmp(mErrorManager.jump) != 0) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    if (jpeg_read_header(&mDecompress, TRUE) != JPEG_HEADER_OK || source.mError != 0) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    // Checked before libjpeg sizes its arrays for the whole image.
    if (!isImageOf(mDecompress, tiles)) {
        jpeg_abort_decompress(&mDecompress);
        return hx::hx_WrongFormat;
    }
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&mDecompress);
    if (arrays == nullptr || source.mError != 0) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    // Row by row from the top; as with strips, a refusal or error part-way leaves the earlier
    // tiles delivered.
    for (int row = 0; row < tiles.y; ++row)
        for (int column = 0; column < tiles.x; ++column)
            if (!take(arrays, mDecompress, column, row)) {
                jpeg_abort_decompress(&mDecompress);
                return hx::dl_JPEG_Error;
            }
    jpeg_finish_decompress(&mDecompress);
    return hx::NoError;
}

// The caller must hold the lock from filling the buffer until the conversion returns, or from the
// conversion until the pixels are read; otherwise another thread's conversion could overwrite
// them.
unsigned char* JpegCoder::PixelBuffer()
{
    HX_CHECK_LOCKED(*this, "JpegCoder::PixelBuffer");
    return mPixelBuffer.get();
}

// Turns the pixels in the buffer into quantised coefficients by compressing them to a temporary
// strip and reading that back, so libjpeg does the colour conversion, DCT and quantisation.
hx::ErrorID JpegCoder::PixelsToCoefficients(unsigned tiles, TakeTile const& take)
{
    HX_CHECK_LOCKED(*this, "JpegCoder::PixelsToCoefficients");
    if (tiles < 1 || tiles > cMaxStripTiles)
        return hx::hx_WrongParameter;
    hx::threading::ScopedLock lock(*this);
    if (!mReady)
        return hx::dl_JPEG_Error;
    hx::mem::MemoryAtomList strip;
    JpegEncoderEx destination(mCompress, strip);
    hx::ErrorID const result = compressPixels(destination, tiles);
    if (result != hx::NoError)
        return result;
    // Takes the lock again while this function still holds it, so the lock has to be re-entrant.
    return ReadCoefficients(strip, tiles, take);
}

hx::ErrorID JpegCoder::compressPixels(JpegEncoderEx& destination, unsigned tiles)
{
    if (setjmp(mErrorManager.jump) != 0) {
        jpeg_abort_compress(&mCompress);
        return hx::dl_JPEG_Error;
    }
    mCompress.image_width = JDIMENSION(tiles) * cTileSize;
    mCompress.image_height = cTileSize;
    // The coefficient path leaves its own input description behind.
    mCompress.in_color_space = JCS_RGB;
    mCompress.input_components = cCoderComponents;
    // TRUE marks all tables for writing, so suppressing them must come after this call, yet before
    // the first scanline, which sends the headers.
    jpeg_start_compress(&mCompress, TRUE);
    // The strip is read back at once by the decompressor that holds the tables.
    jpeg_suppress_tables(&mCompress, TRUE);
    for (int r = 0; r < cTileSize && destination.mError == 0; ++r) {
        // Rows lie cRowBytes apart whatever the strip's width; a strip of 5 tiles uses the first 5
        // * 16 * 3 = 240 bytes of each.
        JSAMPROW row = mPixelBuffer.get() + size_t(r) * cRowBytes;
        jpeg_write_scanlines(&mCompress, &row, 1);
    }
    // Must precede the finish, which libjpeg refuses with an error when the loop stopped before
    // all 16 rows were written.
    if (destination.mError != 0) {
        jpeg_abort_compress(&mCompress);
        return hx::dl_JPEG_Error;
    }
    jpeg_finish_compress(&mCompress);
    return destination.mError != 0 ? hx::dl_JPEG_Error : hx::NoError;
}

// The reverse conversion: put supplies the coefficients, and the RGB rows are left in the pixel
// buffer. When decoding fails part-way, the buffer may hold some new rows above old ones.
hx::ErrorID JpegCoder::CoefficientsToPixels(unsigned tiles, PutTile const& put)
{
    HX_CHECK_LOCKED(*this, "JpegCoder::CoefficientsToPixels");
    if (tiles < 1 || tiles > cMaxStripTiles)
        return hx::hx_WrongParameter;
    hx::threading::ScopedLock lock(*this);
    if (!mReady)
        return hx::dl_JPEG_Error;
    hx::mem::MemoryAtomList strip;
    JpegEncoderEx destination(mCompress, strip);
    // Written without tables, since the decompressor already holds the same ones from Init.
    hx::ErrorID result = writeImage(destination, hx::Point { int(tiles), 1 }, false, put);
    if (result != hx::NoError)
        return result;
    JpegDecoderEx source(mDecompress, strip);
    result = decodePixels(source, tiles);
    restoreTables();
    if (result != hx::NoError)
        HX_LOG(LogError) << "error during jpeg-decoding... abort here." << std::endl;
    return result;
}

hx::ErrorID JpegCoder::decodePixels(JpegDecoderEx& source, unsigned tiles)
{
    if (setjmp(mErrorManager.jump) != 0) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    if (jpeg_read_header(&mDecompress, TRUE) != JPEG_HEADER_OK || source.mError != 0 || !isStrip(mDecompress, tiles)) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    // Output settings belong between the header, whose reading resets them to defaults, and
    // jpeg_start_decompress, which acts on them.
    mDecompress.out_color_space = JCS_RGB;
    // Smoothed chroma upsampling would blend each tile's edge columns with whichever tile sits
    // beside it in this strip, and strips are made of whatever tiles an update brought: replicas
    // holding equal tiles would paint them differently. Each 2x2 block keeps its own chroma.
    mDecompress.do_fancy_upsampling = FALSE;
    if (!jpeg_start_decompress(&mDecompress) || source.mError != 0) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    for (int r = 0; r < cTileSize && source.mError == 0; ++r) {
        JSAMPROW row = mPixelBuffer.get() + size_t(r) * cRowBytes;
        jpeg_read_scanlines(&mDecompress, &row, 1);
    }
    // Checked before the finish, which would raise an error of its own if rows were still unread.
    if (source.mError != 0) {
        jpeg_abort_decompress(&mDecompress);
        return hx::dl_JPEG_Error;
    }
    jpeg_finish_decompress(&mDecompress);
    return hx::NoError;
}

} // namespace service::bmp_processing
