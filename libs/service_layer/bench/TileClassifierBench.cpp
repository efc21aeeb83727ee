// The tile classifier on three 512 x 256 screens made here (512 tiles each): text (anti-aliased
// glyph strokes on white), user interface (panels, title-bar gradients, framed buttons, icons and
// text) and a photo (gradients with noise). ClassifyScreen classifies every tile of the screen
// into a layered bitmap (AnalyzeRects, one palette cycle). CodeScreen adds what the frame costs
// to send: the palette update, the palette layer in the binary tile format, the true-colour tiles
// transcoded to DCT tiles and written as the DCT layer, and the secondary stream deflated at level
// 6 as a whole. Zlib6RawTiles deflates the same tiles' raw pixels (1024 bytes each, tile after
// tile) at level 6 in the same run. Items are pixels.
#include "bitmap_compression/AnalyzeTile.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "hx_test/AtomBytes.h"
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include <zlib.h>

namespace {

using namespace service::bmp_processing;

constexpr int cScreenColumns = 32;
constexpr int cScreenRows = 16;
constexpr int cScreenWidth = cScreenColumns * cTileWidth;
constexpr int cScreenHeight = cScreenRows * cTileHeight;

enum class Content { Text, UserInterface, Photo };

using Screen = std::vector<unsigned int>;

uint32_t screenRgb(unsigned r, unsigned g, unsigned b)
{
    return (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// Lines of glyphs 9 pixels high, 14 apart, from a fixed set of 40 random 5 x 9 shapes, with a grey
// anti-aliasing pixel beside each stroke's left end.
void drawText(Screen& screen, int left, int top, int right, int bottom, uint32_t ink, std::mt19937& random)
{
    static std::vector<std::array<uint16_t, 9>> const glyphs = [] {
        std::mt19937 shapes(11);
        std::vector<std::array<uint16_t, 9>> out(40);
        for (auto& glyph : out)
            for (uint16_t& row : glyph)
                row = uint16_t(shapes() & 0x1F);
        return out;
    }();
    uint32_t const grey = screenRgb(0x90, 0x90, 0x98);
    for (int y = top; y + 9 <= bottom; y += 14)
        for (int x = left; x + 6 <= right; x += 7) {
            if (random() % 9 == 0)
                continue; // a space
            auto const& glyph = glyphs[random() % glyphs.size()];
            for (int j = 0; j < 9; ++j)
                for (int i = 0; i < 5; ++i)
                    if ((glyph[size_t(j)] >> i) & 1) {
                        screen[size_t(y + j) * cScreenWidth + size_t(x + i)] = ink;
                        if (i > 0 && !((glyph[size_t(j)] >> (i - 1)) & 1))
                            screen[size_t(y + j) * cScreenWidth + size_t(x + i - 1)] = grey;
                    }
        }
}

void fillRect(Screen& screen, int left, int top, int right, int bottom, uint32_t colour)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            screen[size_t(y) * cScreenWidth + size_t(x)] = colour;
}

Screen makeScreen(Content content)
{
    Screen screen(size_t(cScreenWidth) * cScreenHeight, screenRgb(0xFF, 0xFF, 0xFF));
    std::mt19937 random(7);
    switch (content) {
    case Content::Text:
        drawText(screen, 4, 3, cScreenWidth - 4, cScreenHeight, screenRgb(0x10, 0x10, 0x10), random);
        break;
    case Content::UserInterface:
        fillRect(screen, 0, 0, cScreenWidth, cScreenHeight, screenRgb(0xEC, 0xEC, 0xEC));
        fillRect(screen, 0, 24, 120, cScreenHeight, screenRgb(0xDD, 0xE3, 0xEA));
        // Title bar: a vertical gradient.
        for (int y = 0; y < 24; ++y)
            fillRect(screen, 0, y, cScreenWidth, y + 1, screenRgb(0xD0 - 2 * y, 0xD8 - 2 * y, 0xE8 - y));
        drawText(screen, 130, 6, 400, 20, screenRgb(0x20, 0x20, 0x30), random);
        drawText(screen, 8, 32, 112, cScreenHeight, screenRgb(0x30, 0x30, 0x30), random);
        drawText(screen, 130, 40, cScreenWidth - 8, 180, screenRgb(0x10, 0x10, 0x10), random);
        // Framed buttons with a label, and 16 x 16 icons of four colours.
        for (int b = 0; b < 4; ++b) {
            int const x = 140 + b * 90;
            fillRect(screen, x, 200, x + 80, 228, screenRgb(0x80, 0x80, 0x80));
            fillRect(screen, x + 1, 201, x + 79, 227, screenRgb(0xF8, 0xF8, 0xF8));
            drawText(screen, x + 10, 210, x + 70, 225, screenRgb(0, 0, 0), random);
        }
        for (int i = 0; i < 6; ++i) {
            int const x = 20 + (i % 3) * 30;
            int const y = 190 + (i / 3) * 30;
            for (int j = 0; j < 16; ++j)
                for (int k = 0; k < 16; ++k)
                    screen[size_t(y + j) * cScreenWidth + size_t(x + k)] = (j + k) % 7 < 2 ? screenRgb(0x20, 0x60, 0xC0)
                        : (j * k) % 5 == 0                                                 ? screenRgb(0xF0, 0xC0, 0x20)
                                           : screenRgb(0xFF, 0xFF, 0xFF);
        }
        break;
    case Content::Photo:
        for (int y = 0; y < cScreenHeight; ++y)
            for (int x = 0; x < cScreenWidth; ++x) {
                unsigned const noise = random() % 24;
                screen[size_t(y) * cScreenWidth + size_t(x)] = screenRgb(x * 255 / cScreenWidth + noise,
                    y * 3 / 4 + (x ^ y) % 32 + noise, 255 - x * 200 / cScreenWidth + noise / 2);
            }
        break;
    }
    return screen;
}

Screen const& screenOf(Content content)
{
    static Screen const text = makeScreen(Content::Text);
    static Screen const ui = makeScreen(Content::UserInterface);
    static Screen const photo = makeScreen(Content::Photo);
    return content == Content::Text ? text : content == Content::UserInterface ? ui : photo;
}

size_t deflatedSize(std::vector<uint8_t> const& bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), 6) != Z_OK)
        return 0;
    return size;
}

hx::Rect const cScreenTiles { 0, 0, cScreenColumns, cScreenRows };

// The screen's pixels in a bitmap, drawn as one region.
struct DrawnScreen {
    explicit DrawnScreen(Content content)
    {
        Screen const& pixels = screenOf(content);
        std::copy(pixels.begin(), pixels.end(), bitmap.m_pixels);
    }

    hx::Bitmap bitmap { cScreenWidth, cScreenHeight, false, 0u };
    hx::Region region { hx::Rect { 0, 0, cScreenWidth, cScreenHeight } };
};

// One classification of the whole screen into `work`; `previous` stays without reference tiles,
// so every tile is new.
void classifyScreen(DrawnScreen& drawn, ClassifyTile& classifier, LayeredBitmapEx& work, LayeredBitmapEx& previous)
{
    std::pair<hx::Rect, unsigned long> results[2];
    classifier.AnalyzeRects(
        work, results, nullptr, { 0, 0 }, { 0, 0 }, drawn.region, drawn.bitmap, previous, 0xFFFFFF, nullptr);
}

struct FrameSize {
    size_t primary = 0;
    size_t secondary = 0;
    size_t deflated = 0;
};

// The frame as the window content sends it: the palette update, the primary streams of the palette
// and DCT layers, and one secondary stream (palette data, then DCT data) deflated as a whole.
FrameSize codeScreen(LayeredBitmapEx& work)
{
    hx::mem::MemoryAtomList update;
    work.GetAdaptivePalette()->mUpdate.serialize(update);
    work.TranscodeTrueColor2Jpeg(cScreenTiles);
    hx::Region const tiles(cScreenTiles);
    hx::mem::MemoryAtomList palettePrimary;
    hx::mem::MemoryAtomList dctPrimary;
    hx::mem::MemoryAtomList secondary;
    work.serialize_tvx8_format(palettePrimary, secondary, PALETTE_LAYER, tiles, nullptr, false, nullptr, nullptr);
    work.serialize_tvx8_format(dctPrimary, secondary, DCT_LAYER, tiles, nullptr, false, nullptr, nullptr);
    FrameSize size;
    size.primary = update.size() + palettePrimary.size() + dctPrimary.size();
    size.secondary = secondary.size();
    size.deflated = deflatedSize(hx::test::bytesOf(secondary));
    return size;
}

void ClassifyScreen(benchmark::State& state, Content content)
{
    InitializeShiftedColorTable();
    DrawnScreen drawn(content);
    ClassifyTile classifier;
    LayeredBitmapEx work({ 0, 0 });
    LayeredBitmapEx previous({ 0, 0 });
    for (auto _ : state) {
        classifyScreen(drawn, classifier, work, previous);
        state.PauseTiming();
        work.ClearContent();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cScreenWidth * cScreenHeight);
}
BENCHMARK_CAPTURE(ClassifyScreen, text, Content::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClassifyScreen, user_interface, Content::UserInterface)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClassifyScreen, photo, Content::Photo)->Unit(benchmark::kMillisecond);

void CodeScreen(benchmark::State& state, Content content)
{
    InitializeShiftedColorTable();
    DrawnScreen drawn(content);
    ClassifyTile classifier;
    LayeredBitmapEx work({ 0, 0 });
    LayeredBitmapEx previous({ 0, 0 });
    for (auto _ : state) {
        classifyScreen(drawn, classifier, work, previous);
        benchmark::DoNotOptimize(codeScreen(work));
        state.PauseTiming();
        work.ClearContent();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cScreenWidth * cScreenHeight);

    // The main colours carry over from frame to frame, so the frame counted is a first one, made by
    // a classifier of its own: the same whatever the number of iterations.
    ClassifyTile first;
    LayeredBitmapEx counted({ 0, 0 });
    classifyScreen(drawn, first, counted, previous);
    state.counters["palette_tiles"]
        = counted.GetNumberTiles(cScreenTiles, PALETTE_LAYER, TRUE_COLOR_LAYER, nullptr, nullptr);
    state.counters["true_colour_tiles"]
        = counted.GetNumberTiles(cScreenTiles, TRUE_COLOR_LAYER, DCT_LAYER, nullptr, nullptr);
    FrameSize const size = codeScreen(counted);
    state.counters["primary_bytes"] = double(size.primary);
    state.counters["secondary_bytes"] = double(size.secondary);
    state.counters["frame_bytes"] = double(size.primary + size.deflated);
}
BENCHMARK_CAPTURE(CodeScreen, text, Content::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodeScreen, user_interface, Content::UserInterface)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CodeScreen, photo, Content::Photo)->Unit(benchmark::kMillisecond);

void Zlib6RawTiles(benchmark::State& state, Content content)
{
    Screen const& screen = screenOf(content);
    std::vector<uint8_t> raw;
    raw.reserve(screen.size() * 4);
    for (int ty = 0; ty < cScreenRows; ++ty)
        for (int tx = 0; tx < cScreenColumns; ++tx)
            for (int y = 0; y < cTileHeight; ++y)
                for (int x = 0; x < cTileWidth; ++x) {
                    unsigned int const p
                        = screen[size_t(ty * cTileHeight + y) * cScreenWidth + size_t(tx * cTileWidth + x)];
                    for (int b = 0; b < 4; ++b)
                        raw.push_back(uint8_t(p >> (8 * b)));
                }
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = deflatedSize(raw);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cScreenWidth * cScreenHeight);
    state.counters["zlib6_bytes"] = double(bytes);
}
BENCHMARK_CAPTURE(Zlib6RawTiles, text, Content::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Zlib6RawTiles, user_interface, Content::UserInterface)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Zlib6RawTiles, photo, Content::Photo)->Unit(benchmark::kMillisecond);

} // namespace
