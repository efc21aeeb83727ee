// service::WindowBmpContentProxy: the receiving side of a bitmap content, directly over the RMI
// layer. A region update continues the zlib stream of its compressor slot: one that does not is
// dropped until the sender restarts the slot. An accepted update goes out unchanged, before it is
// decoded here, to the synchronous subscribers of each speed group that are in step with the slot;
// then it is inflated and decoded into the staging bitmap and handed up to the store's top layer.
// What the relay did not reach is booked per cell (3 by 3 tiles) for the re-serving side: pending
// tiles of the synchronous groups left out, owed cells of the asynchronous subscribers.
//
// Outside input: the slot number, the regions and the stream bytes come from a peer. A slot
// outside 0-7, a negative region or one past cMaxTilesPerSide is refused before anything grows;
// an inflate that fails or leaves input over closes the slot's stream, since what follows can
// no longer be trusted to continue it.
//
// Threads: handlers run where the object's calls are delivered; the region update holds the
// object's write lock throughout, the palette update and the lock hold it too, since painting
// reads the palettes and the flag on the main thread. The client control is the manager's and may
// not be there yet: without it nothing is relayed or counted, but the picture is still decoded. Of
// the control a handler reads only its view, loaded once, and adds to its atomic counters and the
// groups' send side: the sets and records belong to the manager's thread.
//
// The re-serving side (WindowBmpContentProxyServing.h) runs on the manager's thread and changes
// the same sets and compressor states, so it takes the same write lock.
#pragma once

#include "FullLog.h"
#include "applicationsharing/CompressorCache.h"
#include "applicationsharing/ExportInterface.h"
#include "applicationsharing/SharedClientControl.h"
#include "applicationsharing/WindowBmpContentRMI.h"
#include "mem/StatBitArray.h"
#include "policies/CallPolicy.h"
#include "time/Statistic.h"
#include "time/Time.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include <zlib.h>

namespace service {

namespace bmp_content_proxy_detail {

// A tile region's extent accepted from a peer: 16384 pixels each way.
inline constexpr int cMaxTilesPerSide = 1024;
inline constexpr int cCellTiles = 3;
inline constexpr int cSyncGroups = 4;
inline constexpr int cLayerSlots = 2;
inline constexpr uint32_t cClientWord = 32;
// The control's effort counters a region update is timed into: its whole handling, its decoding.
inline constexpr size_t cHandlingEffort = 3;
inline constexpr size_t cDecodingEffort = 1;
// The control's effort counters the re-serving side is timed into.
inline constexpr size_t cSerialisingEffort = 2;
inline constexpr size_t cSwitchingEffort = 6;
inline constexpr size_t cSendingEffort = 7;
inline constexpr int cCellPixels = 48;
inline constexpr int cAsyncSlot = 5;
inline constexpr int cSlowAsyncSlot = 6;
inline constexpr int cSlowGroup = 4;
// Every connector but the recording ones (bits 8 and 16).
inline constexpr auto cNoRecorders = sl::ConnectorBehaviour(~uint32_t(24));

inline bool acceptedBox(hx::Rect const& box)
{
    return box.left >= 0 && box.top >= 0 && box.right <= cMaxTilesPerSide && box.bottom <= cMaxTilesPerSide;
}

// The stream position a slot's state stands at, as the sender counts it.
inline uint32_t streamPosition(hx::CompressState const& state)
{
    if (state.mode() == hx::CompressState::Decompressor)
        return uint32_t(state.mStream->total_in);
    if (state.mode() == hx::CompressState::Compressor)
        return uint32_t(state.mStream->total_out);
    return 0xFFFFFFFFu;
}

// One row of `rows`, as a set of `bits` bits.
inline hx::StatBitArray rowOf(hx::StatBitArray const& rows, int row, uint32_t bits)
{
    hx::StatBitArray set(hx::Point { int(bits), 1 });
    set.AssignUnion(0, rows.grid(), row, 1);
    return set;
}

} // namespace bmp_content_proxy_detail

template <class t_TypeStore>
class WindowBmpContentProxy : public WindowBmpContentRMI<t_TypeStore>, public CompressorCache {
    SL_REMOTE_REFLECTION(WindowBmpContentProxy, WindowBmpContentRMI<t_TypeStore>)

    using Base = WindowBmpContentRMI<t_TypeStore>;

public:
    using typename Base::Content;
    using PaletteUpdate = bmp_processing::PaletteUpdate;

    // What one cell row still owes its asynchronous subscribers, per layer slot and cell column.
    struct ColumnState {
        bool mHasAsyncWork = false;
        std::array<std::vector<hx::StatBitArray>, bmp_content_proxy_detail::cLayerSlots> mClientsPerCell;
    };

    WindowBmpContentProxy() = default;

    hx::ErrorID HasServerAbilities() const override { return hx::NoError; }
    void ConnectServerEvents(ExportInterface& nodeExport, SmartPtr<SharedClientControl> const& clients) override
    {
        hx::threading::ScopedWriteLock lock(this);
        mServerExport.ConnectEvents(nodeExport);
        mClientControl = clients;
    }
    void UpdateServerRegion(hx::Point const& position, hx::Region const& windowRegion, hx::Rectlist& coveredRects,
        hx::Region const& desktop, unsigned int fillColour, applicationsharing::ColorFilterUrpAdapter const& filter,
        bool visible) override;
    // One re-serving tick: palettes to new clients, pending rows to synchronous groups, owed cells
    // to asynchronous clients, each within its send budget. The client control's thread (checked in
    // debug builds).
    bool BroadcastDelta(
        hx::StatBitArray const& added, hx::StatBitArray const* switched, hx::StatBitArray const& removed) override;
    // Moves clients of a synchronous group to asynchronous service in cell rows [firstRow, endRow).
    void SwitchSyncToAsync(int firstRow, int endRow, int group, hx::StatBitArray const& switching);

    void OnSetRegionEvent(int& compressorId, unsigned int& compressorState, hx::Region& layer0Region,
        hx::Region& layer2Region, hx::mem::MemoryAtomList& layer0Primary, bool& incrementalDct,
        hx::mem::MemoryAtomList& layer2Primary, unsigned int& secondaryLength, hx::mem::MemoryAtomList& secondaryData);
    void OnUpdatePaletteEvent(PaletteUpdate& update);
    // The handlers of stores without a painting layer; the painting layer's own call these first.
    void OnLockOutputEvent(bool& locked);
    void onProfileEvent(std::string const& window, std::pair<float, float> cpuUsage, TimingLog const& log);
    // Merges a decoded update into the content bitmap: the palette update if any, then the tiles set
    // in `tiles` of layers [from, to) within region. The layers above run it from their own step,
    // under the write lock (checked in debug builds).
    void UpdateBitmapWithDelta(bmp_processing::LAYER from, bmp_processing::LAYER to, hx::Region const& region,
        hx::BitArray const& tiles, PaletteUpdate const* paletteUpdate, bool transcode);

    // Grows the re-serving structures so that cell `cells` exists and `clients` subscribers fit.
    void AdjustManagmentStructs(hx::Point const& cells, uint32_t clients);

    ExportInterface mServerExport;
    SmartPtr<SharedClientControl> mClientControl;
    std::array<std::array<hx::StatBitArray, bmp_content_proxy_detail::cSyncGroups>,
        bmp_content_proxy_detail::cLayerSlots>
        mPendingTiles { emptySets(), emptySets() };
    std::array<hx::StatBitArray, bmp_content_proxy_detail::cLayerSlots> mFilledCells { emptySet(), emptySet() };
    std::array<std::array<hx::StatBitArray, bmp_content_proxy_detail::cSyncGroups>,
        bmp_content_proxy_detail::cLayerSlots>
        mPendingCells { emptySets(), emptySets() };
    hx::StatBitArray mSyncClients = emptySet();
    std::array<int, bmp_content_proxy_detail::cSyncGroups> mSyncRowCursor {};
    int mAsyncRowCursor = 0;
    hx::StatBitArray mAsyncClients = emptySet();
    std::vector<ColumnState> mColumnStates;
    hx::Point mCellGrid;
    uint32_t mClientCapacity = 0;

private:
    using ClientView = SharedClientControl::View;

    static hx::StatBitArray emptySet() { return hx::StatBitArray(hx::Point {}); }
    // As AdjustManagmentStructs; rows added start from `view` (none: no subscriber).
    void growStructs(hx::Point const& cells, uint32_t clients, ClientView const* view);
    static std::array<hx::StatBitArray, bmp_content_proxy_detail::cSyncGroups> emptySets()
    {
        return { emptySet(), emptySet(), emptySet(), emptySet() };
    }

    // Decodes an accepted update's secondary stream; false when the slot's stream broke.
    bool decode(hx::CompressState& stream, hx::Rect const& box, hx::Region const& layer0Region,
        hx::Region const& layer2Region, hx::mem::MemoryAtomList const& layer0Primary, bool incrementalDct,
        hx::mem::MemoryAtomList const& layer2Primary, unsigned int secondaryLength,
        hx::mem::MemoryAtomList const& secondaryData, hx::BitArray& changed0, hx::BitArray& changed2);
    void handUp(hx::Region const& region, hx::BitArray const& changed);
    // The subscribers of the synchronous groups in step with the slot; marks the groups left out.
    hx::StatBitArray chooseRelay(SharedClientControl& control, ClientView const& view, int compressorId, int topRow,
        int endRow, uint32_t size, std::array<bool, 4>& notServed);
    void bookCells(int topRow, int rowCount, int cellColumns, hx::Region const& layer0Region,
        hx::Region const& layer2Region, hx::BitArray const& changed0, hx::BitArray const& changed2, bool anySync,
        std::array<bool, 4> const& notServed);

    // What one asynchronous message gathers: tiles per layer slot and the clients it goes to.
    struct AsyncBatch {
        std::array<hx::Region, bmp_content_proxy_detail::cLayerSlots> tiles;
        hx::StatBitArray all;
        hx::StatBitArray slow;
        hx::StatBitArray plain;
        // A message of the batch could not be compressed: its clients stay owed the cells.
        bool failed = false;
    };
    template <class F, class... Args> void sendTo(hx::StatBitArray const& clients, F method, Args const&... args)
    {
        // Through the store's top class, as every call meant for the whole stack.
        static_cast<Content*>(this)->remoteInvoke(
            sl::AddressLabel(clients, bmp_content_proxy_detail::cNoRecorders), method, args...);
    }
    hx::StatBitArray clientSet() const { return hx::StatBitArray(hx::Point { int(mClientCapacity), 1 }); }
    bool cellShown(int column, int row) const;
    void syncPass(SharedClientControl& control, int group, int rows, int columns, int tileWidth);
    void sendSyncRow(
        SharedClientControl& control, int group, int row, int columns, int tileWidth, hx::StatBitArray const& targets);
    void asyncPass(SharedClientControl& control, int rows, int columns, hx::Rect const& tiles);
    void flushAsync(SharedClientControl& control, int row, AsyncBatch& batch, hx::Rect const& tiles);
    // Deflates a copy of `secondary` on `stream`; on failure the slot starts afresh and nothing goes.
    bool compressFor(hx::CompressState& stream, int slot, hx::mem::MemoryAtomList const& secondary,
        hx::mem::MemoryAtomList& compressed);
    // The clients leave the synchronous stream of the row and are owed its filled cells again.
    void serveAsynchronously(int row, hx::StatBitArray const& clients);
    void oweFilledCells(int row, hx::StatBitArray const& clients);
};

template <class t_TypeStore> void WindowBmpContentProxy<t_TypeStore>::reflectionSetup(sl::TypeInfo* type)
{
    window_store_reflection::declareRole(type, "WindowBmpContentProxy", sl::IS_PROXY);
}

template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::OnSetRegionEvent(int& compressorId, unsigned int& compressorState,
    hx::Region& layer0Region, hx::Region& layer2Region, hx::mem::MemoryAtomList& layer0Primary, bool& incrementalDct,
    hx::mem::MemoryAtomList& layer2Primary, unsigned int& secondaryLength, hx::mem::MemoryAtomList& secondaryData)
{
    using namespace bmp_content_proxy_detail;
    hx::threading::ScopedWriteLock lock(this);
    SharedClientControl* const control = mClientControl.get();
    std::shared_ptr<ClientView const> const view = control ? control->view() : nullptr;
    SharedClientControl::EffortWatch const handling(control, cHandlingEffort);

    hx::Rect const box = layer0Region.Union(layer2Region).GetRgnBox();
    hx::CompressState* const stream = decompressor(compressorId);
    if (stream == nullptr || !acceptedBox(box)) {
        HX_LOG(LogError) << ", this: $" << this << " refused a region update: slot " << compressorId << ", tiles "
                         << box.left << "," << box.top << "," << box.right << "," << box.bottom << std::endl;
        return;
    }

    uint32_t const clientSlots = view ? view->capacity : 0;
    if (cCellTiles * mCellGrid.x < box.right || cCellTiles * mCellGrid.y < box.bottom || clientSlots > mClientCapacity)
        growStructs(hx::Point { (box.right + 2) / cCellTiles, (box.bottom + 2) / cCellTiles },
            std::max(mClientCapacity, clientSlots), view.get());

    uint32_t const size = layer0Primary.size() + layer2Primary.size() + secondaryData.size();
    int const topRow = box.top / cCellTiles;
    int const endRow = (box.bottom + 2) / cCellTiles;
    int const rowCount = endRow - topRow;
    int const cellColumns = (box.right + 2) / cCellTiles;
    if (control)
        control->countReceived(size, rowCount);

    if (compressorState == 0)
        stream->initializeDecompressionStates(14);
    uint32_t const local = streamPosition(*stream);
    // A slot never opened reports all bits set, which a peer may send too: that is no stream.
    if (local != compressorState || stream->mode() != hx::CompressState::Decompressor) {
        HX_LOG(LogError) << ", this: $" << this << "had an illegal compressor state, local state is: " << local
                         << ", remote it is: " << compressorState << std::endl;
        return;
    }

    bool anySync = false;
    for (int r = topRow; r < endRow && r < mSyncClients.size().y && !anySync; ++r)
        anySync = mSyncClients.rowCounts()[size_t(r)] > 0;

    std::array<bool, 4> notServed {};
    hx::StatBitArray relaySet(hx::Point { int(mClientCapacity), 1 });
    if (anySync && control)
        relaySet = chooseRelay(*control, *view, compressorId, topRow, endRow, size, notServed);
    if (relaySet.sum() > 0) {
        sendTo(relaySet, &Content::OnSetRegionEvent, compressorId, compressorState, layer0Region, layer2Region,
            layer0Primary, incrementalDct, layer2Primary, secondaryLength, secondaryData);
        control->countDirectOut(uint64_t(size) * uint64_t(relaySet.sum()));
    }
    compressor(compressorId)->updateConnectedClients(relaySet.grid());

    hx::BitArray changed0(hx::Point { box.right, box.bottom });
    hx::BitArray changed2(hx::Point { box.right, box.bottom });
    if (!decode(*stream, box, layer0Region, layer2Region, layer0Primary, incrementalDct, layer2Primary, secondaryLength,
            secondaryData, changed0, changed2))
        return;
    bookCells(topRow, rowCount, cellColumns, layer0Region, layer2Region, changed0, changed2, anySync, notServed);
}

template <class t_TypeStore>
hx::StatBitArray WindowBmpContentProxy<t_TypeStore>::chooseRelay(SharedClientControl& control, ClientView const& view,
    int compressorId, int topRow, int endRow, uint32_t size, std::array<bool, 4>& notServed)
{
    using namespace bmp_content_proxy_detail;
    hx::StatBitArray relaySet(hx::Point { int(mClientCapacity), 1 });
    for (int g = 0; g < cSyncGroups; ++g) {
        SharedClientControl::SpeedGroupState& group = control.speedGroup(g);
        hx::StatBitArray const& members = view.groupClients[size_t(g)];
        if (members.sum() == 0)
            continue;
        notServed[size_t(g)] = true;
        if (group.mGroupCredit < 1)
            continue;
        hx::StatBitArray candidates = rowOf(members, 0, mClientCapacity);
        hx::StatBitArray const groupClients = candidates;
        candidates.AssignIntersect(0, mSyncClients.grid(), topRow, 1);
        for (int k = topRow; k < endRow && candidates.sum() > 0; ++k) {
            hx::StatBitArray inRow = groupClients;
            inRow.AssignIntersect(0, mSyncClients.grid(), k, 1);
            if (!inRow.equals(candidates)) {
                candidates.Reset();
                break;
            }
        }
        // Once this side has compressed on the slot, the slot's subscribers follow this side's
        // stream, not the sender's: relaying the sender's bytes would put them out of step.
        hx::CompressState& stream = *compressor(compressorId);
        if (candidates.sum() == 0 || !stream.hasSufficientState(candidates.grid()) || streamPosition(stream) != 0)
            continue;
        notServed[size_t(g)] = false;
        relaySet.AssignUnion(0, candidates.grid(), 0, 1);
        group.recordSend(size, hx::time::time_qs());
    }
    return relaySet;
}

template <class t_TypeStore>
bool WindowBmpContentProxy<t_TypeStore>::decode(hx::CompressState& stream, hx::Rect const& box,
    hx::Region const& layer0Region, hx::Region const& layer2Region, hx::mem::MemoryAtomList const& layer0Primary,
    bool incrementalDct, hx::mem::MemoryAtomList const& layer2Primary, unsigned int secondaryLength,
    hx::mem::MemoryAtomList const& secondaryData, hx::BitArray& changed0, hx::BitArray& changed2)
{
    using namespace bmp_content_proxy_detail;
    hx::mem::MemoryAtomList data(secondaryData);
    if (hx::ErrorID const error = stream.inflate(data, secondaryLength); error != hx::NoError) {
        HX_LOG(LogError) << ", this: $" << this << " closes its stream after an inflate error " << error << std::endl;
        stream.releaseCompressionStates();
        return false;
    }
    SharedClientControl::EffortWatch const decoding(mClientControl.get(), cDecodingEffort);
    hx::mem::MemoryAtomList primary0(layer0Primary);
    hx::mem::MemoryAtomList primary2(layer2Primary);
    this->mStagingBitmap.deserialize_tvx8_format(
        bmp_processing::PALETTE_LAYER, layer0Region, false, primary0, data, changed0);
    this->mStagingBitmap.deserialize_tvx8_format(
        bmp_processing::DCT_LAYER, layer2Region, incrementalDct, primary2, data, changed2);

    auto const snapped = [](int tiles) { return (tiles + cCellTiles - 1) / cCellTiles * cCellTiles; };
    hx::Point const staged = this->mStagingBitmap.size();
    hx::Rect const whole { 0, 0, snapped(std::max(staged.x, box.right)), snapped(std::max(staged.y, box.bottom)) };
    this->mStagingBitmap.PreserveWorkSize(whole, bmp_processing::NO_LAYER);
    this->mContentBitmap.PreserveWorkSize(whole, bmp_processing::NO_LAYER);

    hx::BitArray changed(changed0);
    changed.AssignUnion(0, changed2, 0, changed2.size().y);
    handUp(layer0Region.Union(layer2Region), changed);
    return true;
}

template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::handUp(hx::Region const& region, hx::BitArray const& changed)
{
    if constexpr (std::is_base_of_v<WindowBmpContentProxy, Content>) {
        static_cast<Content*>(this)->UpdateBitmapWithDelta(
            bmp_processing::PALETTE_LAYER, bmp_processing::REFERENCE_LAYER, region, changed, nullptr, true);
    } else {
        UpdateBitmapWithDelta(
            bmp_processing::PALETTE_LAYER, bmp_processing::REFERENCE_LAYER, region, changed, nullptr, true);
    }
}

template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::UpdateBitmapWithDelta(bmp_processing::LAYER from, bmp_processing::LAYER to,
    hx::Region const& region, hx::BitArray const& tiles, PaletteUpdate const* paletteUpdate, bool)
{
    HX_CHECK_WRITE_LOCKED(*this, "WindowBmpContentProxy::UpdateBitmapWithDelta");
    if (paletteUpdate)
        this->mContentBitmap.UpdatePalette(*paletteUpdate);
    this->mContentBitmap.Update(hx::Point {}, this->mStagingBitmap, region, from, to, tiles);
}

template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::bookCells(int topRow, int rowCount, int cellColumns,
    hx::Region const& layer0Region, hx::Region const& layer2Region, hx::BitArray const& changed0,
    hx::BitArray const& changed2, bool anySync, std::array<bool, 4> const& notServed)
{
    using namespace bmp_content_proxy_detail;
    std::array<hx::BitArray const*, cLayerSlots> const changed { &changed0, &changed2 };
    std::array<hx::StatBitArray, cLayerSlots> cells { hx::StatBitArray(hx::Point { cellColumns, rowCount }),
        hx::StatBitArray(hx::Point { cellColumns, rowCount }) };
    for (int slot = 0; slot < cLayerSlots; ++slot) {
        cells[size_t(slot)].AssignDownsizedTiles(
            0, *changed[size_t(slot)], cCellTiles * topRow, cCellTiles * rowCount, cCellTiles, cCellTiles);
        mFilledCells[size_t(slot)].AssignUnion(topRow, cells[size_t(slot)].grid(), 0, rowCount);
    }

    for (int i = 0; i < rowCount; ++i) {
        int const r = topRow + i;
        if (r >= mAsyncClients.size().y || mAsyncClients.rowCounts()[size_t(r)] == 0)
            continue;
        ColumnState& row = mColumnStates[size_t(r)];
        bool added = false;
        for (int j = 0; j < cellColumns; ++j) {
            for (int slot = 0; slot < cLayerSlots; ++slot) {
                if (cells[size_t(slot)].get(unsigned(j), unsigned(i))) {
                    row.mClientsPerCell[size_t(slot)][size_t(j)].AssignUnion(0, mAsyncClients.grid(), r, 1);
                    added = true;
                }
            }
        }
        if (added) {
            row.mHasAsyncWork = true;
            mServerExport.RequestExport();
        }
    }

    if (!anySync)
        return;
    std::array<hx::Rect, cLayerSlots> const layerBoxes { layer0Region.GetRgnBox(), layer2Region.GetRgnBox() };
    for (int g = 0; g < cSyncGroups; ++g) {
        if (!notServed[size_t(g)])
            continue;
        hx::Region covered(mServerExport.mCoveredRegion);
        covered.OffsetRgn(hx::Point { 0, -topRow });
        covered.AssignIntersect(hx::Region(hx::Rect { 0, 0, cellColumns, rowCount }));
        for (int slot = 0; slot < cLayerSlots; ++slot) {
            hx::Rect const& layerBox = layerBoxes[size_t(slot)];
            mPendingTiles[size_t(slot)][size_t(g)].AssignUnion(
                layerBox.top, *changed[size_t(slot)], layerBox.top, layerBox.bottom - layerBox.top);
            hx::StatBitArray uncovered = cells[size_t(slot)];
            uncovered.Reset(covered);
            mPendingCells[size_t(slot)][size_t(g)].AssignUnion(topRow, uncovered.grid(), 0, rowCount);
        }
        mServerExport.RequestExport();
    }
}

template <class t_TypeStore> void WindowBmpContentProxy<t_TypeStore>::OnUpdatePaletteEvent(PaletteUpdate& update)
{
    // Painting reads the palettes on the main thread.
    hx::threading::ScopedWriteLock lock(this);
    if (SharedClientControl* const control = mClientControl.get()) {
        std::shared_ptr<ClientView const> const view = control->view();
        bool const hasEntries = !update.empty();
        control->countDataIn(hasEntries ? 1 : 0);
        if (view->currentClients.sum() > 0) {
            sendTo(view->currentClients, &Content::OnUpdatePaletteEvent, update);
            if (hasEntries)
                control->countDirectOut(uint64_t(view->currentClients.sum()));
        }
    }
    this->mContentBitmap.UpdatePalette(update);
    this->mStagingBitmap.UpdatePalette(update);
}

template <class t_TypeStore> void WindowBmpContentProxy<t_TypeStore>::OnLockOutputEvent(bool& locked)
{
    hx::threading::ScopedWriteLock lock(this);
    this->mOutputLocked = locked;
    if (SharedClientControl* const control = mClientControl.get())
        sendTo(control->view()->currentClients, &Content::OnLockOutputEvent, locked);
}

template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::onProfileEvent(
    std::string const& window, std::pair<float, float> cpuUsage, TimingLog const& log)
{
    TimingLog translated = Base::translateFromSenderClockToSystemClock(log);
    translated.add("WindowBmpContentProxy", "");
    this->remoteInvoke(sl::AddressLabel(), &Content::onProfileEvent, window, cpuUsage, translated);
}

template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::AdjustManagmentStructs(hx::Point const& cells, uint32_t clients)
{
    std::shared_ptr<ClientView const> const view = mClientControl ? mClientControl->view() : nullptr;
    growStructs(cells, clients, view.get());
}

template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::growStructs(hx::Point const& cells, uint32_t clients, ClientView const* view)
{
    using namespace bmp_content_proxy_detail;
    int const width = std::max(mCellGrid.x, cells.x + 1);
    int const height = std::max(mCellGrid.y, cells.y + 1);
    uint32_t const capacity = std::max(mClientCapacity, (clients + cClientWord - 1) / cClientWord * cClientWord);
    if (width == mCellGrid.x && height == mCellGrid.y && capacity == mClientCapacity)
        return;

    mColumnStates.resize(size_t(height));
    hx::Point const clientRow { int(capacity), 1 };
    for (int slot = 0; slot < cLayerSlots; ++slot) {
        for (ColumnState& row : mColumnStates) {
            std::vector<hx::StatBitArray>& perCell = row.mClientsPerCell[size_t(slot)];
            perCell.resize(size_t(width) + 1, hx::StatBitArray(clientRow));
            for (hx::StatBitArray& set : perCell)
                set.Resize(clientRow);
        }
        for (int g = 0; g < cSyncGroups; ++g) {
            mPendingTiles[size_t(slot)][size_t(g)].Resize(hx::Point { cCellTiles * width, cCellTiles * height });
            mPendingCells[size_t(slot)][size_t(g)].Resize(hx::Point { width, height });
        }
        mFilledCells[size_t(slot)].Resize(hx::Point { width, height });
    }

    hx::StatBitArray syncDefault(clientRow);
    hx::StatBitArray asyncDefault(clientRow);
    if (view) {
        hx::StatBitArray const& slowest = view->groupClients[SharedClientControl::cSpeedGroups - 1];
        syncDefault.AssignUnion(0, view->currentClients.grid(), 0, 1);
        syncDefault.AssignSubtract(0, slowest.grid(), 0, 1);
        asyncDefault.AssignUnion(0, slowest.grid(), 0, 1);
    }
    mSyncClients.Resize(hx::Point { int(capacity), height });
    mAsyncClients.Resize(hx::Point { int(capacity), height });
    for (int r = mCellGrid.y; r < height; ++r) {
        mSyncClients.Assign(r, syncDefault, 0, 1);
        mAsyncClients.Assign(r, asyncDefault, 0, 1);
    }
    mCellGrid = hx::Point { width, height };
    mClientCapacity = capacity;
}

} // namespace service

#include "applicationsharing/WindowBmpContentProxyServing.h"
