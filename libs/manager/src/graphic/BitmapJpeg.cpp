// JPEG files of bitmaps through libjpeg (interface version 62), with a data source and a data
// destination over hx::io::File. The library's fatal errors return here through the shared error
// manager that jumps back to the call (setjmp): a bad picture is an error result, never the end of
// the process.
#include "FullLog.h"
#include "graphic/Bitmap.h"
#include "graphic/JpegErrors.h"
#include "io/File.h"

#include <array>

namespace hx {

namespace {

constexpr size_t cAdapterBufferBytes = 4096;

} // namespace

// The data source over a file.
struct HxIFileAdapter {
    jpeg_source_mgr pub;
    std::array<unsigned char, cAdapterBufferBytes> buffer;
    uint64_t count;
    io::File* file;
    bool endOfData;

    static void loader_init_source(j_decompress_ptr cinfo)
    {
        auto* self = reinterpret_cast<HxIFileAdapter*>(cinfo->src);
        self->count = 0;
        self->pub.next_input_byte = self->buffer.data();
        self->pub.bytes_in_buffer = 0;
    }

    static boolean loader_fill_input_buffer(j_decompress_ptr cinfo)
    {
        auto* self = reinterpret_cast<HxIFileAdapter*>(cinfo->src);
        size_t n = self->file->Read(self->buffer.data(), self->buffer.size());
        self->count += n;
        if (n == 0) {
            // Past the end the library gets an end-of-image marker, so that it stops decoding
            // safely; the loader sees the flag and reports the file as unreadable.
            self->endOfData = true;
            self->buffer[0] = 0xFF;
            self->buffer[1] = JPEG_EOI;
            n = 2;
        }
        self->pub.next_input_byte = self->buffer.data();
        self->pub.bytes_in_buffer = n;
        return TRUE;
    }

    static void loader_skip_input_data(j_decompress_ptr cinfo, long n)
    {
        auto* self = reinterpret_cast<HxIFileAdapter*>(cinfo->src);
        if (n <= 0)
            return;
        while (size_t(n) > self->pub.bytes_in_buffer) {
            n -= long(self->pub.bytes_in_buffer);
            loader_fill_input_buffer(cinfo);
            if (self->endOfData)
                return;
        }
        self->pub.next_input_byte += n;
        self->pub.bytes_in_buffer -= size_t(n);
    }

    static boolean loader_resync_to_restart(j_decompress_ptr cinfo, int)
    {
        reinterpret_cast<HxIFileAdapter*>(cinfo->src)->endOfData = true;
        return TRUE;
    }

    static void loader_term_source(j_decompress_ptr) { }

    explicit HxIFileAdapter(io::File& f)
        : pub {}
        , buffer {}
        , count(0)
        , file(&f)
        , endOfData(false)
    {
        pub.init_source = loader_init_source;
        pub.fill_input_buffer = loader_fill_input_buffer;
        pub.skip_input_data = loader_skip_input_data;
        pub.resync_to_restart = loader_resync_to_restart;
        pub.term_source = loader_term_source;
    }
};

// The data destination over a file.
struct HxOFileAdapter {
    jpeg_destination_mgr pub;
    std::array<unsigned char, cAdapterBufferBytes> buffer;
    io::File* file;
    bool error;

    static void saver_init_destination(j_compress_ptr cinfo)
    {
        auto* self = reinterpret_cast<HxOFileAdapter*>(cinfo->dest);
        self->pub.next_output_byte = self->buffer.data();
        self->pub.free_in_buffer = self->buffer.size();
    }

    static boolean saver_empty_output_buffer(j_compress_ptr cinfo)
    {
        auto* self = reinterpret_cast<HxOFileAdapter*>(cinfo->dest);
        if (self->file->Write(self->buffer.data(), self->buffer.size()) != self->buffer.size())
            self->error = true;
        self->pub.next_output_byte = self->buffer.data();
        self->pub.free_in_buffer = self->buffer.size();
        return TRUE;
    }

    static void saver_term_destination(j_compress_ptr cinfo)
    {
        auto* self = reinterpret_cast<HxOFileAdapter*>(cinfo->dest);
        size_t const used = self->buffer.size() - self->pub.free_in_buffer;
        if (used != 0 && self->file->Write(self->buffer.data(), used) != used)
            self->error = true;
    }

    explicit HxOFileAdapter(io::File& f)
        : pub {}
        , buffer {}
        , file(&f)
        , error(false)
    {
        pub.init_destination = saver_init_destination;
        pub.empty_output_buffer = saver_empty_output_buffer;
        pub.term_destination = saver_term_destination;
    }
};

namespace {

// The library reads and writes our pixel words directly: blue, green, red and a fourth byte per
// pixel (libjpeg-turbo's extended colour spaces), so no row is converted byte by byte.

// Decodes into the bitmap; 0, hx_CouldNotReadFile (the file ended early) or hx_WrongFormat.
// Locals with destructors are made by the caller: the library may jump back into this frame.
ErrorID decode(Bitmap& bitmap, HxIFileAdapter& source, JumpingErrorManager& errors, jpeg_decompress_struct& cinfo)
{
    cinfo.err = installErrorManager(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return hx_WrongFormat;
    }
    jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    cinfo.src = &source.pub;
    jpeg_read_header(&cinfo, TRUE);
    // Grey pictures are delivered in colour too.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    if (source.endOfData || cinfo.output_components != 4 || cinfo.output_width == 0 || cinfo.output_height == 0
        || uint64_t(cinfo.output_width) * cinfo.output_height > uint64_t(Bitmap::cMaxPixels)) {
        jpeg_destroy_decompress(&cinfo);
        return source.endOfData ? hx_CouldNotReadFile : hx_WrongFormat;
    }
    bitmap.Init(int(cinfo.output_width), int(cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        uint32_t* out = bitmap.row(int(cinfo.output_scanline));
        JSAMPROW row = reinterpret_cast<JSAMPROW>(out);
        jpeg_read_scanlines(&cinfo, &row, 1);
        // The fourth byte is our transparency: opaque.
        for (unsigned x = 0; x < cinfo.output_width; ++x)
            out[x] &= 0x00FFFFFFu;
        if (source.endOfData) {
            jpeg_destroy_decompress(&cinfo);
            return hx_CouldNotReadFile;
        }
    }
    bitmap.m_hasAlpha = false;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return NoError;
}

// Encodes the bitmap; 0, or hx_CouldNotWriteFile when the library or the file fails.
ErrorID encode(
    Bitmap const& bitmap, HxOFileAdapter& destination, JumpingErrorManager& errors, jpeg_compress_struct& cinfo)
{
    cinfo.err = installErrorManager(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return hx_CouldNotWriteFile;
    }
    jpeg_CreateCompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    cinfo.dest = &destination.pub;
    cinfo.image_width = JDIMENSION(bitmap.pitch() ? bitmap.m_width : 0);
    cinfo.image_height = JDIMENSION(bitmap.pitch() ? bitmap.m_height : 0);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(bitmap.row(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
        if (destination.error) {
            jpeg_destroy_compress(&cinfo);
            return hx_CouldNotWriteFile;
        }
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return destination.error ? hx_CouldNotWriteFile : NoError;
}

} // namespace

ErrorID Bitmap::LoadJPGFile(std::string const& path)
{
    io::File file(path, "rb");
    if (!file.isOpen())
        return hx_CouldNotOpenFile;
    threading::ScopedLock lock(*this);
    HxIFileAdapter source(file);
    JumpingErrorManager errors;
    jpeg_decompress_struct cinfo;
    ErrorID const result = decode(*this, source, errors, cinfo);
    if (result == hx_CouldNotReadFile)
        HX_LOG(LogError) << "Error during jpg loading, dying" << std::endl;
    else if (result != NoError)
        HX_LOG(LogError) << "jpeg file \"" << path << "\" refused: " << errors.message << std::endl;
    return result;
}

ErrorID Bitmap::SaveJPGFile(std::string const& path) const
{
    threading::ScopedLock lock(*this);
    io::File file(path, "wb");
    if (!file.isOpen())
        return hx_CouldNotWriteFile;
    HxOFileAdapter destination(file);
    JumpingErrorManager errors;
    jpeg_compress_struct cinfo;
    ErrorID result = encode(*this, destination, errors, cinfo);
    if (result == NoError && !file.Close())
        result = hx_CouldNotWriteFile;
    if (errors.message[0] != 0)
        HX_LOG(LogError) << "jpeg: " << errors.message << std::endl;
    if (result != NoError)
        HX_LOG(LogError) << "Error during jpeg writing.." << std::endl;
    return result;
}

} // namespace hx
