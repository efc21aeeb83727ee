// Runs what a sharing peer sends to a bitmap content: region updates, palette updates and output
// locks, on the relaying and painting layers with a client control of three subscribers (two
// synchronous speed groups and the asynchronous one), the slots' compressors open as the
// re-serving side leaves them.
// Input: records of an operation byte (mod 3: region update, palette update, lock), a two-byte
// little-endian length and that many bytes of body. A region update's body: slot (signed byte),
// state mode (0: restart, 1: where the harness's own deflate stream of the slot stands, else the
// next four bytes as they are), the two regions as eight signed 16-bit coordinates, the
// incremental flag, the two primary streams' lengths (two bytes each), the primary streams, and
// the rest as the secondary stream, deflated by the harness's stream of the slot unless the state
// was given raw. A palette update's body is the update's byte form; a lock's first bit locks.
// Oracles: the bitmaps stay within the grid cap, the re-serving structures within what a
// region accepted from a peer can ask for, and every set agrees with its counts.
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowTypeStore.h"

#include "deflate/CompressState.h"
#include "mem/MemoryAtomList.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include <zlib.h>

namespace {

using Content = service::WindowTypeStore4Proxy_w_Paint_Proxy::WindowBmpContent;
using hx::mem::MemoryAtomList;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Reader {
    uint8_t const* data;
    size_t size;
    size_t at = 0;

    uint32_t byte() { return at < size ? data[at++] : 0; }
    uint32_t word() { return byte() | byte() << 8; }
    int32_t coordinate() { return int16_t(uint16_t(word())); }
    MemoryAtomList bytes(size_t n)
    {
        n = std::min(n, size - std::min(at, size));
        MemoryAtomList out(data + at, uint32_t(n));
        at += n;
        return out;
    }
};

SmartPtr<service::SharedClientControl> threeSubscribers()
{
    SmartPtr<service::SharedClientControl> control(new service::SharedClientControl());
    control->Resize(32);
    for (int group = 0; group < service::SharedClientControl::cSpeedGroups; ++group)
        control->speedGroup(group).mGroupCredit = 1 << 20;
    hx::StatBitArray joining(hx::Point { 32, 1 });
    std::array<std::pair<unsigned, int>, 3> const members { { { 0, 0 }, { 1, 2 }, { 2, 4 } } };
    for (auto const& [client, group] : members)
        joining.Set(client, 0u);
    control->AddClients(joining);
    for (auto const& [client, group] : members)
        control->moveToGroup(int(client), group);
    control->publish();
    return control;
}

void regionUpdate(Content& content, std::array<hx::CompressState, 8>& streams, Reader in)
{
    int slot = int8_t(in.byte());
    uint32_t const mode = in.byte();
    hx::CompressState* const stream = slot >= 0 && slot < 8 ? &streams[size_t(slot)] : nullptr;
    unsigned int state = 0;
    if (mode == 0 && stream) {
        stream->releaseCompressionStates();
        stream->initializeCompressionStates(1);
    } else if (mode == 1 && stream && stream->mode() == hx::CompressState::Compressor) {
        state = unsigned(stream->mStream->total_out);
    } else if (mode > 1) {
        state = in.word() | in.word() << 16;
    }
    std::array<hx::Region, 2> regions;
    for (hx::Region& region : regions) {
        int32_t const left = in.coordinate();
        int32_t const top = in.coordinate();
        int32_t const right = in.coordinate();
        int32_t const bottom = in.coordinate();
        region = hx::Region(hx::Rect { left, top, right, bottom });
    }
    bool incremental = (in.byte() & 1) != 0;
    size_t const primary0Bytes = in.word();
    size_t const primary2Bytes = in.word();
    MemoryAtomList primary0 = in.bytes(primary0Bytes);
    MemoryAtomList primary2 = in.bytes(primary2Bytes);
    MemoryAtomList secondary = in.bytes(in.size);
    unsigned int length = secondary.size();
    if (mode <= 1 && stream && stream->mode() == hx::CompressState::Compressor)
        stream->deflate(secondary);
    content.OnSetRegionEvent(slot, state, regions[0], regions[1], primary0, incremental, primary2, length, secondary);
}

void checkStructures(Content const& content)
{
    using service::bmp_content_proxy_detail::cMaxTilesPerSide;
    for (auto const* bitmap : { &content.mContentBitmap, &content.mStagingBitmap })
        check(int64_t(bitmap->size().x) * bitmap->size().y <= service::bmp_processing::LayeredBitmapEx::cMaxGridTiles);
    int const cellLimit = cMaxTilesPerSide / 3 + 2;
    check(content.mCellGrid.x <= cellLimit && content.mCellGrid.y <= cellLimit);
    check(content.mColumnStates.size() == size_t(content.mCellGrid.y));
    check(content.mSyncClients.size().y == content.mCellGrid.y);
    check(content.mSyncClients.checkConsistency() && content.mAsyncClients.checkConsistency());
    for (int slot = 0; slot < 2; ++slot) {
        check(content.mFilledCells[size_t(slot)].checkConsistency());
        for (int group = 0; group < 4; ++group) {
            check(content.mPendingTiles[size_t(slot)][size_t(group)].checkConsistency());
            check(content.mPendingCells[size_t(slot)][size_t(group)].checkConsistency());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const released = std::atexit([] { hx::time::LayerTimer::releaseSingleton(); }) == 0;
    (void)released;
    SmartPtr<Content> content(new Content());
    service::ExportInterface node;
    content->ConnectServerEvents(node, threeSubscribers());
    for (int slot = 0; slot < 8; ++slot)
        content->compressor(slot)->initializeCompressionStates(1);
    std::array<hx::CompressState, 8> streams;

    size_t at = 0;
    while (at + 3 <= size) {
        uint8_t const operation = data[at] % 3;
        size_t const length = std::min<size_t>(data[at + 1] | size_t(data[at + 2]) << 8, size - at - 3);
        Reader body { data + at + 3, length };
        at += 3 + length;
        if (operation == 0) {
            regionUpdate(*content, streams, body);
        } else if (operation == 1) {
            MemoryAtomList bytes = body.bytes(length);
            service::bmp_processing::PaletteUpdate update;
            if (update.deserialize(bytes) == hx::NoError)
                content->OnUpdatePaletteEvent(update);
        } else {
            bool locked = (body.byte() & 1) != 0;
            content->OnLockOutputEvent(locked);
        }
        checkStructures(*content);
    }
    return 0;
}
