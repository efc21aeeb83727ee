// Picture files of a full-HD screen beside the libraries called directly at the same settings:
// PNG writing against libpng (8-bit RGB, filter None, zlib level 4, window 14 bits, memory level 7),
// JPEG writing and reading against libjpeg-turbo (quality 75, default decoding). Both sides write
// to and read from files in the temporary folder.
#include "graphic/Bitmap.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int cWidth = 1920;
constexpr int cHeight = 1080;

// The benchmarks of one format share a file name, so they overwrite each other's file; the size
// must be read before another benchmark runs.
std::string tempPath(char const* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// Something like a desktop: a gradient, flat windows and lines of text-like strokes.
hx::Bitmap const& screen()
{
    // Built on the first call and kept until the process ends, so every benchmark encodes the same
    // pixels. Callers fetch it before their timed loop to keep the drawing out of the measurement.
    static hx::Bitmap const* const picture = [] {
        auto* b = new hx::Bitmap(cWidth, cHeight, false, false);
        // Integer division keeps the channels in range: red runs from 40 to 40 + 1079 * 60 / 1080
        // = 99, green from 70 to 149, blue stays at 140 and the top byte is 0.
        for (int y = 0; y < cHeight; ++y)
            for (int x = 0; x < cWidth; ++x)
                b->row(y)[x] = uint32_t(40 + y * 60 / cHeight) << 16 | uint32_t(70 + x * 80 / cWidth) << 8 | 140u;
        // Window 0 covers x 100 to 700 and y 80 to 600, window 1 x 350 to 950 and y 200 to 670, so
        // later windows paint over parts of earlier ones.
        for (int w = 0; w < 6; ++w) {
            hx::Rect const window { 100 + w * 250, 80 + w * 120, 700 + w * 250, 600 + w * 70 };
            b->FillRect(window, 0x00F0F0F0u);
            // Strokes are 9 high on an 18-row pitch and 5 to 7 wide on a 9-column pitch, which
            // leaves gaps of at least 2 columns. Both steps are multiples of 3, so the width is
            // the same within a window and changes between windows: 7 in window 0, 5 in window 1.
            for (int line = window.top + 30; line + 10 < window.bottom; line += 18)
                for (int x = window.left + 20; x + 6 < window.right - 20; x += 9)
                    b->FillRect(hx::Rect { x, line, x + 5 + (x * 7 + line) % 3, line + 9 }, 0x00202020u);
        }
        return b;
    }();
    return *picture;
}

// Packs the pixels as R, G, B with no padding between rows, the layout both libraries are given
// below. The top-left pixel 0x0028468C becomes 40, 70, 140. The reference benchmarks call this
// before their loops, so the unpacking is not timed.
std::vector<unsigned char> rgbRows(hx::Bitmap const& b)
{
    std::vector<unsigned char> rgb(size_t(b.m_width) * b.m_height * 3);
    unsigned char* p = rgb.data();
    for (int y = 0; y < b.m_height; ++y)
        for (int x = 0; x < b.m_width; ++x, p += 3) {
            uint32_t const v = b.row(y)[x];
            p[0] = uint8_t(v >> 16);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v);
        }
    return rgb;
}

// Pixels per second, and the size of the file written or read.
void setPixels(benchmark::State& state, std::string const& path)
{
    // The cast comes first so that the whole product is computed in 64 bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * cWidth * cHeight);
    // file_size throws when the file does not exist, so this may run only after a file has been
    // written.
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
}

void BitmapSavePng(benchmark::State& state)
{
    hx::Bitmap const& b = screen();
    std::string const path = tempPath("bench.png");
    for (auto _ : state)
        benchmark::DoNotOptimize(b.SaveTrueColorPNGFile(path));
    setPixels(state, path);
}
BENCHMARK(BitmapSavePng)->Unit(benchmark::kMillisecond);

void ReferenceLibpngSavePng(benchmark::State& state)
{
    std::vector<unsigned char> const rgb = rgbRows(screen());
    std::string const path = tempPath("bench.png");
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back here with a non-zero value, which skips the
        // writing and falls through to the cleanup. The jump target belongs to this png struct, so
        // it is set again in each iteration.
        if (setjmp(png_jmpbuf(png)) == 0) {
            png_init_io(png, f);
            png_set_IHDR(png, info, cWidth, cHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            // The filter and zlib settings have to be in place before the first row, because the
            // compressed stream is set up from them.
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_set_compression_level(png, 4);
            png_set_compression_window_bits(png, 14);
            png_set_compression_mem_level(png, 7);
            png_write_info(png, info);
            for (int y = 0; y < cHeight; ++y)
                png_write_row(png, rgb.data() + size_t(y) * cWidth * 3);
            // Writes out the compressed data still held back and the closing chunk, so it must
            // come before the file is closed.
            png_write_end(png, nullptr);
        }
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    setPixels(state, path);
}
BENCHMARK(ReferenceLibpngSavePng)->Unit(benchmark::kMillisecond);

void BitmapSaveJpeg(benchmark::State& state)
{
    hx::Bitmap const& b = screen();
    std::string const path = tempPath("bench.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(b.SaveJPGFile(path));
    setPixels(state, path);
}
BENCHMARK(BitmapSaveJpeg)->Unit(benchmark::kMillisecond);

void ReferenceLibjpegSaveJpeg(benchmark::State& state)
{
    std::vector<unsigned char> const rgb = rgbRows(screen());
    std::string const path = tempPath("bench.jpg");
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        jpeg_compress_struct cinfo;
        jpeg_error_mgr errors;
        // The error manager is attached before the compressor is created, since creation itself
        // may report errors through it. The standard manager ends the process on a fatal error.
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, f);
        cinfo.image_width = cWidth;
        cinfo.image_height = cHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // Needs the component count and colour space set above; it fills in the remaining
        // parameters, among them quality 75.
        jpeg_set_defaults(&cinfo);
        jpeg_start_compress(&cinfo, TRUE);
        // The library advances next_scanline with each row it accepts, so the loop needs no
        // counter of its own.
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t(cinfo.next_scanline) * cWidth * 3);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        // Flushes the last data through the stdio destination, so the file must still be open.
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(f);
    }
    setPixels(state, path);
}
BENCHMARK(ReferenceLibjpegSaveJpeg)->Unit(benchmark::kMillisecond);

void BitmapLoadJpeg(benchmark::State& state)
{
    std::string const path = tempPath("bench.jpg");
    // Writes its own input, so the benchmark also works when a filter leaves out the saving ones.
    // The reference below does the same and thus reads a file from the same encoder.
    screen().SaveJPGFile(path);
    hx::Bitmap b(hx::Point {}, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.LoadJPGFile(path));
    setPixels(state, path);
}
BENCHMARK(BitmapLoadJpeg)->Unit(benchmark::kMillisecond);

void ReferenceLibjpegLoadJpeg(benchmark::State& state)
{
    std::string const path = tempPath("bench.jpg");
    screen().SaveJPGFile(path);
    // Holds three bytes per pixel at full size, which fits the default output of the picture just
    // saved. Allocated once, outside the timing.
    std::vector<unsigned char> rgb(size_t(cWidth) * cHeight * 3);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr errors;
        cinfo.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, f);
        jpeg_read_header(&cinfo, TRUE);
        // Must follow the header read; it fixes output_height, on which the loop below depends.
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = rgb.data() + size_t(cinfo.output_scanline) * cWidth * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        // Valid only once all scanlines have been read; stopping earlier would be reported as an
        // error.
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(f);
    }
    setPixels(state, path);
}
BENCHMARK(ReferenceLibjpegLoadJpeg)->Unit(benchmark::kMillisecond);

} // namespace
