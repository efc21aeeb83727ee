// One re-serving tick of a bitmap content whose whole 1920 x 1056 picture is pending for the
// synchronous subscribers of speed group 0, with 1, 32 and 64 subscribers: every cell row is
// serialised once and compressed once on the group's slot, whatever the number of subscribers.
// Its reference is ZlibLevel1SameTiles: plain zlib at level 1 (window bits 14, memory level 7,
// sync flush per row) over the very bytes the tick compresses. The content is on no server, so
// the sends stop at the address resolution. Half palette tiles, half DCT tiles. Items are pixels.
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowTypeStore.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <vector>

#include <zlib.h>

namespace {

using namespace service::bmp_processing;
using Content = service::WindowTypeStore4Proxy_w_Paint_Proxy::WindowBmpContent;

constexpr int cWidth = 1920;
constexpr int cHeight = 1056;
constexpr hx::Point cTiles { cWidth / 16, cHeight / 16 };
constexpr hx::Point cCells { cTiles.x / 3, cTiles.y / 3 };

void fillPicture(Content& content)
{
    PaletteUpdate palette;
    for (unsigned i = 0; i < 255; ++i)
        palette.mRunEntries[i] = 0x010305u * (i + 1);
    content.mContentBitmap.UpdatePalette(palette);
    content.mContentBitmap.PreserveWorkSize(hx::Rect { 0, 0, cTiles.x, cTiles.y }, PALETTE_LAYER);
    content.mContentBitmap.PreserveWorkSize(hx::Rect { 0, 0, cTiles.x, cTiles.y }, DCT_LAYER);
    std::vector<unsigned int> const& colours = content.mContentBitmap.palette();
    for (int y = 0; y < cTiles.y; ++y) {
        for (int x = 0; x < cTiles.x; ++x) {
            hx::Point const at { x, y };
            if ((x + y) % 2 == 0) {
                std::vector<uint8_t> payload(256);
                for (size_t i = 0; i < payload.size(); ++i)
                    payload[i] = uint8_t((x * 7 + y + int(i) / 16) % 16);
                auto* tile = static_cast<PaletteBasedTile*>(MicroTile::Create(PALETTE_4BIT));
                hx::mem::MemoryAtomList in(payload.data(), uint32_t(payload.size()));
                tile->deserialize(in, colours);
                content.mContentBitmap.SetTile(at, PALETTE_LAYER, tile);
            } else {
                auto* tile = static_cast<DctTile*>(MicroTile::Create(DCT));
                for (size_t i = 0; i < tile->mCoefficients.size(); i += 5)
                    tile->mCoefficients[i] = int16_t(int((i * 2654435761u + unsigned(x * 31 + y)) % 201) - 100);
                content.mContentBitmap.SetTile(at, DCT_LAYER, tile);
            }
        }
    }
}

SmartPtr<service::SharedClientControl> groupZero(int subscribers)
{
    SmartPtr<service::SharedClientControl> control(new service::SharedClientControl());
    control->Resize(64);
    hx::StatBitArray joining(hx::Point { 64, 1 });
    for (int i = 0; i < subscribers; ++i)
        joining.Set(unsigned(i), 0u);
    control->AddClients(joining);
    return control;
}

void markAllPending(Content& content)
{
    for (int slot = 0; slot < 2; ++slot) {
        content.mPendingTiles[size_t(slot)][0].Set();
        content.mPendingCells[size_t(slot)][0].Set();
    }
}

void BmpContentServeTick(benchmark::State& state)
{
    SmartPtr<Content> content(new Content());
    fillPicture(*content);
    SmartPtr<service::SharedClientControl> control = groupZero(int(state.range(0)));
    service::ExportInterface node;
    content->ConnectServerEvents(node, control);
    content->AdjustManagmentStructs(cCells - hx::Point { 1, 1 }, 64);
    hx::StatBitArray const none(hx::Point { 64, 1 });
    std::vector<hx::StatBitArray> const noSwitch(5, none);
    for (auto _ : state) {
        markAllPending(*content);
        control->speedGroup(0).mGroupCredit = std::numeric_limits<int32_t>::max() / 2;
        content->BroadcastDelta(none, noSwitch.data(), none);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cWidth * cHeight);
    state.counters["compressed_bytes_per_tick"]
        = double(content->compressor(1)->mStream->total_out) / double(state.iterations());
}
BENCHMARK(BmpContentServeTick)->Arg(1)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void ZlibLevel1SameTiles(benchmark::State& state)
{
    SmartPtr<Content> content(new Content());
    fillPicture(*content);
    std::vector<std::vector<uint8_t>> rows;
    for (int r = 0; r < cCells.y; ++r) {
        hx::Region const band(hx::Rect { 0, 3 * r, cTiles.x, 3 * r + 3 });
        hx::mem::MemoryAtomList primary;
        hx::mem::MemoryAtomList secondary;
        content->mContentBitmap.serialize_tvx8_format(
            primary, secondary, PALETTE_LAYER, band, nullptr, false, nullptr, nullptr);
        content->mContentBitmap.serialize_tvx8_format(
            primary, secondary, DCT_LAYER, band, nullptr, false, nullptr, nullptr);
        std::string bytes;
        secondary.peek(bytes);
        rows.emplace_back(bytes.begin(), bytes.end());
    }
    z_stream stream {};
    deflateInit2(&stream, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(1 << 20);
    for (auto _ : state) {
        for (std::vector<uint8_t>& row : rows) {
            stream.next_in = row.data();
            stream.avail_in = uInt(row.size());
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, Z_SYNC_FLUSH);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * cWidth * cHeight);
    state.counters["compressed_bytes_per_tick"] = double(stream.total_out) / double(state.iterations());
    deflateEnd(&stream);
}
BENCHMARK(ZlibLevel1SameTiles)->Unit(benchmark::kMillisecond);

} // namespace
