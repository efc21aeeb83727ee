// The screen tile codec's per-tile hot paths on three 640 x 480 screen images made here (text on
// white, a user interface of flat panels, a photo-like gradient with noise), each beside a plain
// reference on the same tiles in the same run. Rows count megapixels per second.
//   TileClouds: a tile's pixels filed into the 16-cloud set the classifier and palette building
//     use; reference: counting the tile's distinct colours with std::unordered_set.
//   TrueColourCopyCompare: a true-colour tile taken whole from the screen and compared with it;
//     reference: memcpy and memcmp of the same 16 rows.
//   PaletteTileRead: a 4-bit palette tile payload read back into a tile (index packing and local
//     palette); reference: memcpy of the same 256 bytes.
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PixelClouds.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "bitmap_compression/TrueColorTile.h"
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

using namespace service::bmp_processing;

// The tile is 16 x 16 pixels and both sizes are whole multiples of it, so 40 x 30 = 1200 tiles
// cover the image with no cut-off tile at an edge. The pixel rate counts width times height and
// relies on that.
constexpr int cWidth = 640;
constexpr int cHeight = 480;
constexpr int cTilesAcross = cWidth / cTileWidth;
constexpr int cTilesDown = cHeight / cTileHeight;

// The values serve both as benchmark arguments and as indices into the array in image(), so the
// order there must match.
enum Image { TEXT = 0, USER_INTERFACE = 1, PHOTO = 2 };

uint32_t nextRandom(uint32_t& state)
{
    // The product wraps modulo 2^32, which is well defined for unsigned values. The low bits of
    // such a generator repeat after short periods, so the lowest eight are dropped and callers get
    // 24 bits.
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

std::vector<uint32_t> makeImage(Image image)
{
    std::vector<uint32_t> pixels(size_t(cWidth) * cHeight, 0x00FFFFFF);
    uint32_t state = 7;
    if (image == TEXT) {
        // Lines of glyph-like strokes: dark cores with two grey anti-aliasing levels at their edges.
        for (int line = 0; line * 18 + 14 < cHeight; ++line)
            for (int x = 4; x < cWidth - 4; ++x) {
                // One draw settles the whole column: whether it stays blank, its vertical offset
                // of 0 to 2 rows and its shade. The lowest row reached is line * 18 + 13, which
                // the loop's condition on `line` keeps inside the image.
                uint32_t const r = nextRandom(state);
                if (r % 5 == 0)
                    continue;
                for (int y = line * 18 + 3 + int(r % 3); y < line * 18 + 12 + int(r % 3); ++y) {
                    uint32_t const level = (r >> 4) % 3;
                    pixels[size_t(y) * cWidth + x] = level == 0 ? 0x00202020 : level == 1 ? 0x00808080 : 0x00C0C0C0;
                }
            }
    } else if (image == USER_INTERFACE) {
        uint32_t const panel[] = { 0x00ECECEC, 0x00D6D6D6, 0x003874D8, 0x00FFFFFF, 0x00444444, 0x00F0A030 };
        for (int y = 0; y < cHeight; ++y)
            for (int x = 0; x < cWidth; ++x) {
                // Panels are 120 x 90 pixels and their colours shift along the diagonal: at x =
                // 250, y = 100 the index is 2 + 1 = 3, white.
                uint32_t colour = panel[size_t(((x / 120) + (y / 90)) % 6)];
                // The order of the tests decides overlaps: title bar before borders, borders
                // before icons. At y = 23 each gradient channel is 0x30 + 23 * 4 = 0x8C, so none
                // carries into the next.
                if (y < 24)
                    colour = 0x00303030 + uint32_t(y) * 0x00040404; // a title bar gradient
                else if (x % 120 < 2 || y % 90 < 2)
                    colour = 0x00A0A0A0; // borders
                else if ((x % 120 > 10 && x % 120 < 26) && (y % 90 > 10 && y % 90 < 26))
                    colour = 0x00FF0000 | uint32_t((x * 13 + y * 7) % 4) * 0x2020; // icons
                pixels[size_t(y) * cWidth + x] = colour;
            }
    } else {
        for (int y = 0; y < cHeight; ++y)
            for (int x = 0; x < cWidth; ++x) {
                // The same noise goes into all three channels, halved for green. The largest
                // values are 199 + 23 = 222 for red, 179 + 11 = 190 for green and 119 + 23 = 142
                // for blue, so the channels can be packed without masking.
                uint32_t const noise = nextRandom(state) % 24;
                uint32_t const red = uint32_t(x * 200 / cWidth) + noise;
                uint32_t const green = uint32_t(y * 180 / cHeight) + noise / 2;
                uint32_t const blue = uint32_t((x + y) * 120 / (cWidth + cHeight)) + noise;
                pixels[size_t(y) * cWidth + x] = red << 16 | green << 8 | blue;
            }
    }
    return pixels;
}

std::vector<uint32_t> const& image(Image which)
{
    // The first call builds all three images. Callers ask for theirs before their timed loop, so
    // this cost stays out of the results, and the fixed seed gives the same pixels on every run.
    static std::vector<uint32_t> const images[] = { makeImage(TEXT), makeImage(USER_INTERFACE), makeImage(PHOTO) };
    return images[which];
}

// Points into the image itself, so the tile's rows lie cWidth pixels apart, not cTileWidth. Tile
// (2, 1) starts at 1 * 16 * 640 + 2 * 16 = 10272. The indices are not checked.
uint32_t const* tileAt(std::vector<uint32_t> const& pixels, int tx, int ty)
{
    return pixels.data() + size_t(ty) * cTileHeight * cWidth + size_t(tx) * cTileWidth;
}

void setPixelRate(benchmark::State& state)
{
    // Holds only if each iteration goes over the whole image once, 0.3072 megapixels; the library
    // divides the total by the measured time.
    state.counters["Mpixel_per_s"]
        = benchmark::Counter(double(state.iterations()) * cWidth * cHeight / 1e6, benchmark::Counter::kIsRate);
}

void TileClouds(benchmark::State& state)
{
    InitializeShiftedColorTable();
    auto const& pixels = image(Image(state.range(0)));
    SortedPixelClouds clouds(SortedPixelClouds::cTileCapacity);
    double cloudsMade = 0;
    for (auto _ : state)
        for (int ty = 0; ty < cTilesDown; ++ty)
            for (int tx = 0; tx < cTilesAcross; ++tx) {
                // One set is reused for the whole run, so it is emptied before each tile to count
                // that tile's clouds alone.
                clouds.Clear();
                uint32_t const* tile = tileAt(pixels, tx, ty);
                for (int y = 0; y < cTileHeight; ++y)
                    for (int x = 0; x < cTileWidth; ++x)
                        benchmark::DoNotOptimize(clouds.InsertPixel(tile[y * cWidth + x], 0));
                cloudsMade += double(clouds.mKeyMap.size());
            }
    setPixelRate(state);
    state.counters["clouds_per_tile"] = cloudsMade / double(state.iterations() * cTilesAcross * cTilesDown);
}

void ColourCountUnorderedSet(benchmark::State& state)
{
    auto const& pixels = image(Image(state.range(0)));
    std::unordered_set<uint32_t> colours;
    // A tile has at most 256 distinct colours, so the reserved room spares the inserts a rehash.
    colours.reserve(512);
    double counted = 0;
    for (auto _ : state)
        for (int ty = 0; ty < cTilesDown; ++ty)
            for (int tx = 0; tx < cTilesAcross; ++tx) {
                colours.clear();
                uint32_t const* tile = tileAt(pixels, tx, ty);
                for (int y = 0; y < cTileHeight; ++y)
                    for (int x = 0; x < cTileWidth; ++x)
                        colours.insert(tile[y * cWidth + x]);
                counted += double(colours.size());
            }
    setPixelRate(state);
    state.counters["colours_per_tile"] = counted / double(state.iterations() * cTilesAcross * cTilesDown);
}

void TrueColourCopyCompare(benchmark::State& state)
{
    auto const& pixels = image(Image(state.range(0)));
    // The cast is unchecked: the type passed to Create must be the one that yields this class. The
    // tile goes back through MicroTile::Delete after the loop.
    TrueColorTile* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
    for (auto _ : state)
        for (int ty = 0; ty < cTilesDown; ++ty)
            for (int tx = 0; tx < cTilesAcross; ++tx) {
                tile->CopyIn(tileAt(pixels, tx, ty), cWidth, TileMask::g_allSet);
                // The tile has just been filled from these same pixels, so no difference can end
                // the comparison early.
                benchmark::DoNotOptimize(tile->equals(tileAt(pixels, tx, ty), cWidth, TileMask::g_allSet));
            }
    MicroTile::Delete(tile);
    setPixelRate(state);
}

void MemcpyMemcmpRows(benchmark::State& state)
{
    auto const& pixels = image(Image(state.range(0)));
    uint32_t copy[cTilePixels];
    for (auto _ : state)
        for (int ty = 0; ty < cTilesDown; ++ty)
            for (int tx = 0; tx < cTilesAcross; ++tx) {
                uint32_t const* tile = tileAt(pixels, tx, ty);
                for (int y = 0; y < cTileHeight; ++y)
                    std::memcpy(copy + y * cTileWidth, tile + y * cWidth, 64);
                // Makes the copy count as used, so the compiler cannot drop it and compare the
                // source with itself.
                benchmark::DoNotOptimize(copy);
                bool same = true;
                for (int y = 0; y < cTileHeight; ++y)
                    same = same && std::memcmp(copy + y * cTileWidth, tile + y * cWidth, 64) == 0;
                benchmark::DoNotOptimize(same);
            }
    setPixelRate(state);
}

// Payloads of 4-bit tiles: every tile of the image with its colours mapped to at most 15 indices.
std::vector<uint8_t> fourBitPayloads(std::vector<uint32_t> const& pixels)
{
    std::vector<uint8_t> payloads;
    for (int ty = 0; ty < cTilesDown; ++ty)
        for (int tx = 0; tx < cTilesAcross; ++tx) {
            // The low half of each byte is 0 to 14 and the high half is the same across a tile.
            // Colour 0x00202020 in tile (3, 4) gives 6 + 16 * 7 = 118. The largest byte is 14 + 16
            // * 14 = 238.
            uint32_t const* tile = tileAt(pixels, tx, ty);
            for (int y = 0; y < cTileHeight; ++y)
                for (int x = 0; x < cTileWidth; ++x)
                    payloads.push_back(uint8_t((tile[y * cWidth + x] >> 4) % 15 + 16 * ((tx + ty) % 15)));
        }
    return payloads;
}

void PaletteTileRead(benchmark::State& state)
{
    std::vector<uint8_t> const payloads = fourBitPayloads(image(Image(state.range(0))));
    // The 255 entries cover every index the payloads hold, as those end at 238.
    std::vector<unsigned int> palette(255);
    for (unsigned i = 0; i < palette.size(); ++i)
        palette[i] = i * 0x010101;
    auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(PALETTE_4BIT));
    int64_t refused = 0;
    for (auto _ : state)
        for (size_t at = 0; at < payloads.size(); at += cTilePixels) {
            // A new list per tile starts the read at that tile's first byte; making it is part of
            // the measured time.
            hx::mem::MemoryAtomList in(payloads.data() + at, cTilePixels);
            // Adds 1 for each tile that was not read without error. Such tiles still count in the
            // pixel rate, so a rate with a non-zero "refused" does not stand for full reads.
            refused += tile->deserialize(in, palette) != hx::NoError;
        }
    MicroTile::Delete(tile);
    setPixelRate(state);
    state.counters["refused"] = double(refused);
}

void MemcpyPayloads(benchmark::State& state)
{
    std::vector<uint8_t> const payloads = fourBitPayloads(image(Image(state.range(0))));
    uint8_t copy[cTilePixels];
    for (auto _ : state)
        for (size_t at = 0; at < payloads.size(); at += cTilePixels) {
            // Steps through the payloads tile by tile as PaletteTileRead does, so both rows move
            // the same bytes in the same order.
            std::memcpy(copy, payloads.data() + at, cTilePixels);
            benchmark::DoNotOptimize(copy);
        }
    setPixelRate(state);
}

void images(benchmark::internal::Benchmark* b)
{
    // These arguments reach the benchmarks as state.range(0) and index the image array unchecked,
    // so a new one needs an image there too.
    b->ArgName("image")->Arg(TEXT)->Arg(USER_INTERFACE)->Arg(PHOTO);
}

} // namespace

// Each codec benchmark is followed by its reference, so the two rows stand together in the output.
BENCHMARK(TileClouds)->Apply(images);
BENCHMARK(ColourCountUnorderedSet)->Apply(images);
BENCHMARK(TrueColourCopyCompare)->Apply(images);
BENCHMARK(MemcpyMemcmpRows)->Apply(images);
BENCHMARK(PaletteTileRead)->Apply(images);
BENCHMARK(MemcpyPayloads)->Apply(images);
