// True-colour tiles to DCT tiles: a 1024 x 512 screen (2048 tiles: photo-like gradients with
// texture, user-interface panels, text) transcoded in strips of 512 through the shared coder,
// beside one plain libjpeg compression of the same pixels as one image at the same settings
// (quality 40, 2x2 chroma, into memory) in the same run. Both rows count pixels per second; the
// ratio is the price of the coefficient round trip and should not grow.
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/JpegCoder.h"
#include "bitmap_compression/JpegTranscode.h"
#include "bitmap_compression/TrueColorTile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

namespace {

using namespace service::bmp_processing;

constexpr int cColumns = 64;
constexpr int cRows = 32;
constexpr int cWidth = cColumns * cTileWidth;
constexpr int cHeight = cRows * cTileHeight;

// The screen's pixels, rows top to bottom: a photo in the upper half, panels with text below.
std::vector<unsigned int> const& screen()
{
    static std::vector<unsigned int> const pixels = [] {
        std::vector<unsigned int> out(size_t(cWidth) * cHeight);
        std::mt19937 random(3);
        for (int y = 0; y < cHeight; ++y)
            for (int x = 0; x < cWidth; ++x) {
                unsigned r = 0;
                unsigned g = 0;
                unsigned b = 0;
                if (y < cHeight / 2) {
                    unsigned const noise = random() % 24;
                    r = (x * 255 / cWidth + noise) & 0xFF;
                    g = (y * 2 + (x ^ y) % 32 + noise) & 0xFF;
                    b = (255 - x * 200 / cWidth) & 0xFF;
                } else {
                    bool const panel = (x / 200 + y / 90) % 2 == 0;
                    bool const text = (y % 14 < 9) && (x % 7 < 4) && ((x * 31 + y / 14 * 17) % 11 < 6);
                    unsigned const base = panel ? 0xEE : 0xD4;
                    r = g = b = text ? 0x20 : base;
                    if (!text && panel)
                        b = 0xF8;
                }
                out[size_t(y) * cWidth + size_t(x)] = r << 16 | g << 8 | b;
            }
        return out;
    }();
    return pixels;
}

void TrueColorTilesToDct(benchmark::State& state)
{
    std::vector<TrueColorTile*> tiles;
    std::vector<DctTile*> dct;
    for (int ty = 0; ty < cRows; ++ty)
        for (int tx = 0; tx < cColumns; ++tx) {
            auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
            for (int y = 0; y < cTileHeight; ++y)
                for (int x = 0; x < cTileWidth; ++x)
                    tile->mPixels[size_t(y * cTileWidth + x)]
                        = screen()[size_t(ty * cTileHeight + y) * cWidth + size_t(tx * cTileWidth + x)];
            tiles.push_back(tile);
            dct.push_back(static_cast<DctTile*>(MicroTile::Create(DCT)));
        }
    std::vector<TrueColorTile const*> const from(tiles.begin(), tiles.end());
    for (auto _ : state)
        if (TranscodeTrueColor2Jpeg(from, dct) != hx::NoError)
            state.SkipWithError("transcoding failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * cWidth * cHeight);
    for (MicroTile* tile : tiles)
        MicroTile::Delete(tile);
    for (MicroTile* tile : dct)
        MicroTile::Delete(tile);
}
BENCHMARK(TrueColorTilesToDct)->Unit(benchmark::kMillisecond);

void PlainLibjpegCompress(benchmark::State& state)
{
    std::vector<unsigned char> rgb;
    for (unsigned int const p : screen()) {
        rgb.push_back((unsigned char)(p >> 16));
        rgb.push_back((unsigned char)(p >> 8));
        rgb.push_back((unsigned char)p);
    }
    jpeg_error_mgr errors;
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    size_t bytes = 0;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &out, &size);
        cinfo.image_width = cWidth;
        cinfo.image_height = cHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, JpegCoder::cQuality, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = rgb.data() + size_t(cinfo.next_scanline) * cWidth * 3;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        bytes = size;
        std::free(out);
    }
    jpeg_destroy_compress(&cinfo);
    state.SetItemsProcessed(int64_t(state.iterations()) * cWidth * cHeight);
    state.counters["jpeg_bytes"] = double(bytes);
}
BENCHMARK(PlainLibjpegCompress)->Unit(benchmark::kMillisecond);

} // namespace
