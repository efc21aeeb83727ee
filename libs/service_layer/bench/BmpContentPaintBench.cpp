// Painting one full 1920 x 1080 update of a bitmap content: the changed tiles of the whole window
// move from the staging into the content bitmap (UpdateBitmapWithDelta, without transcoding) and
// the content paints itself into the desktop bitmap. Its reference is MemcpyFullDesktop of this
// binary, memcpy of the same 8 MB of pixels: run the two together. The picture is half palette
// tiles (one colour and 16 colours), half true-colour tiles. Items are pixels.
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowTypeStore.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "bitmap_compression/TrueColorTile.h"
#include "graphic/Bitmap.h"
#include "graphic/Region.h"
#include "mem/BitArray.h"
#include "mem/MemoryAtomList.h"
#include "threading/ReaderWriterLockable.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace service::bmp_processing;
using Content = service::WindowTypeStore4Proxy_w_Paint_Proxy::WindowBmpContent;

constexpr int cWidth = 1920;
constexpr int cHeight = 1080;
constexpr hx::Point cTiles { cWidth / 16, (cHeight + 15) / 16 };

MicroTile* paletteTile(COLOR_GROUP kind, int seed, std::vector<unsigned int> const& palette)
{
    std::vector<uint8_t> payload(kind == SINGLE_COLOR ? 1 : 256);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t((seed + int(i) / 16) % (kind == SINGLE_COLOR ? 250 : 16));
    auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(kind));
    hx::mem::MemoryAtomList in(payload.data(), uint32_t(payload.size()));
    tile->deserialize(in, palette);
    return tile;
}

// Fills the staging bitmap with a whole window's tiles, as a decoded update leaves it.
void stage(Content& content)
{
    // Tiles are set only inside the grid.
    content.mStagingBitmap.PreserveWorkSize(hx::Rect { 0, 0, cTiles.x, cTiles.y }, PALETTE_LAYER);
    content.mStagingBitmap.PreserveWorkSize(hx::Rect { 0, 0, cTiles.x, cTiles.y }, TRUE_COLOR_LAYER);
    std::vector<unsigned int> const& palette = content.mStagingBitmap.palette();
    for (int y = 0; y < cTiles.y; ++y) {
        for (int x = 0; x < cTiles.x; ++x) {
            hx::Point const at { x, y };
            if ((x + y) % 2 == 0) {
                content.mStagingBitmap.SetTile(
                    at, PALETTE_LAYER, paletteTile(x % 4 == 0 ? PALETTE_4BIT : SINGLE_COLOR, x * 7 + y, palette));
            } else {
                auto* tile = static_cast<TrueColorTile*>(MicroTile::Create(TRUE_COLOR));
                for (size_t i = 0; i < tile->mPixels.size(); ++i)
                    tile->mPixels[i] = unsigned(i * 2654435761u + unsigned(x * 31 + y)) & 0xFFFFFF;
                content.mStagingBitmap.SetTile(at, TRUE_COLOR_LAYER, tile);
            }
        }
    }
}

void BmpContentFullUpdatePaint(benchmark::State& state)
{
    SmartPtr<Content> content(new Content());
    PaletteUpdate palette;
    for (unsigned i = 0; i < 255; ++i)
        palette.mRunEntries[i] = 0x010305u * (i + 1);
    content->OnUpdatePaletteEvent(palette);
    service::ExportInterface::ChangeCollector collector;
    SmartPtr<service::ExportInterface::IsValid> validity(new service::ExportInterface::IsValid());
    service::ExportInterface desktop(&collector, validity);
    desktop.mVisible = true;
    content->ConnectPaintingEvents(desktop);
    hx::Region covered;
    hx::Region const window(hx::Rect { 0, 0, cWidth, cHeight });
    content->UpdatePaintingRegion(
        hx::Point {}, window, covered, window, 0, service::applicationsharing::ColorFilterUrpAdapter(), true);

    hx::Bitmap target(cWidth, cHeight, false, 0u);
    hx::Region const whole(hx::Rect { 0, 0, cTiles.x, cTiles.y });
    hx::BitArray changed(cTiles);
    changed.Set(hx::Rect { 0, 0, cTiles.x, cTiles.y });
    for (auto _ : state) {
        state.PauseTiming();
        stage(*content);
        state.ResumeTiming();
        {
            // A region update merges under the content's write lock.
            hx::threading::ScopedWriteLock lock(content.get());
            content->UpdateBitmapWithDelta(PALETTE_LAYER, REFERENCE_LAYER, whole, changed, nullptr, false);
        }
        content->Paint(target, false);
        benchmark::DoNotOptimize(target.getPixel(5u, 5u));
    }
    hx::Region reported;
    collector.GetAndResetContentChange(&reported);
    // 1 when the update reached the change collector and the last paint left a palette tile's colour.
    state.counters["painted"]
        = reported.NumRects() != 0 && target.getPixel(0u, 0u) != 0 && target.getPixel(16u, 0u) != 0 ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * cWidth * cHeight);
    state.SetBytesProcessed(state.iterations() * cWidth * cHeight * 4);
}
BENCHMARK(BmpContentFullUpdatePaint)->Unit(benchmark::kMillisecond);

} // namespace
