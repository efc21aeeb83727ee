// The re-serving side of service::WindowBmpContentProxy: the content bitmap sent on to this side's
// own subscribers. Synchronous clients of a speed group get each pending cell row in one message
// compressed once on the group's slot; lagging clients are served cell by cell from the per-cell
// sets on slots 5 and 6. A compressor serves only the clients that saw its whole stream; any
// other target set makes it start afresh (state 0), which tells the receivers to start afresh too.
//
// A message that does not compress is not sent: the slot starts afresh and its clients are owed
// what it carried, so no receiver decodes a stream that skipped a message.
//
// Threads: runs on the manager's thread under the content's write lock, which the receiving side
// holds too. BroadcastDelta reads and spends the client control's sets and records, which only the
// manager's thread may touch; UpdateServerRegion, which the manager also runs when a desktop is
// selected, reads the control's view. Included by WindowBmpContentProxy.h only.
#pragma once

#include "FullLog.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "time/Statistic.h"
#include "time/Time.h"

#include <algorithm>
#include <optional>

namespace service {

namespace bmp_content_proxy_detail {

// Cell column 2, row 1 gives tiles 6 to 9 across and 3 to 6 down; the right and bottom edges are
// exclusive, so neighbouring cells do not overlap.
inline hx::Rect cellTiles(int column, int row)
{
    return hx::Rect { cCellTiles * column, cCellTiles * row, cCellTiles * column + cCellTiles,
        cCellTiles * row + cCellTiles };
}

// The differences are taken in 64 bits, so extreme coordinates cannot overflow an int before wrap
// brings them back. A negated origin moves the rectangle forward instead, which UpdateServerRegion
// uses at its end.
inline hx::Rect movedBack(hx::Rect r, hx::Point const& origin)
{
    r.left = hx::Point::wrap(int64_t(r.left) - origin.x);
    r.right = hx::Point::wrap(int64_t(r.right) - origin.x);
    r.top = hx::Point::wrap(int64_t(r.top) - origin.y);
    r.bottom = hx::Point::wrap(int64_t(r.bottom) - origin.y);
    return r;
}

// Each set client of the one-row set.
template <class F> void forEachClient(hx::StatBitArray const& clients, F f)
{
    // Saves the walk over the whole client capacity when no bit is set.
    if (clients.sum() == 0)
        return;
    for (int i = 0; i < clients.size().x; ++i) {
        if (clients.get(unsigned(i), 0u))
            f(i);
    }
}

} // namespace bmp_content_proxy_detail

// Converts the window's pixel regions into cell regions relative to the window's own corner,
// stores them in the export, then re-books what a changed visibility has brought into view.
// coveredRects is read first, as what lies over this window, and extended last, so the window does
// not count as covering itself.
template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::UpdateServerRegion(hx::Point const& position, hx::Region const& windowRegion,
    hx::Rectlist& coveredRects, hx::Region const& desktop, unsigned int fillColour,
    applicationsharing::ColorFilterUrpAdapter const& filter, bool visible)
{
    using namespace bmp_content_proxy_detail;
    hx::threading::ScopedWriteLock lock(this);
    // One cell is 48 pixels, three tiles of 16, so regions snapped to this step can be expressed
    // in cells without a remainder.
    hx::Point const snap { cCellPixels, cCellPixels };
    hx::Rect const box = windowRegion.GetRgnBox();
    // The old regions are copied before UpdateVisibleWindowRegion receives the new ones; the
    // comparison below needs both to tell which cells have just come into view.
    hx::Region const oldCovered(mServerExport.mCoveredRegion);
    hx::Region const oldVisible(mServerExport.mParentRegion);
    hx::Point const origin { hx::Point::wrap(int64_t(position.x) + box.left),
        hx::Point::wrap(int64_t(position.y) + box.top) };

    // The region is moved to desktop coordinates because the clip against the desktop only makes
    // sense there, then moved back so that the window's corner is cell 0,0, and last scaled from
    // pixels to cells.
    hx::Region visibleCells(windowRegion);
    visibleCells.OffsetRgn(position);
    visibleCells.AssignIntersect(desktop);
    visibleCells.OffsetRgn(hx::Point {} - origin);
    visibleCells.AssignScale(hx::Point { 1, 1 }, snap, false, snap);

    hx::Region coveredCells;
    for (hx::Rect const& rect : coveredRects) {
        // A snapped rectangle from pixel 96 to 240 becomes cells 2 to 5. One with nothing left
        // after snapping hides no cell and is skipped.
        hx::Rect const whole = movedBack(rect, origin).SnapMin(snap);
        if (!whole.IsEmpty())
            coveredCells.AssignUnion(hx::Region(hx::Rect { whole.left / cCellPixels, whole.top / cCellPixels,
                whole.right / cCellPixels, whole.bottom / cCellPixels }));
    }
    // Keeps the covered cells a subset of the visible ones.
    coveredCells.AssignIntersect(visibleCells);
    mServerExport.UpdateVisibleWindowRegion(
        position, visibleCells, coveredCells, visibleCells, fillColour, filter, visible);

    // The view region comes from the peer: the structures grow no further than a received update may.
    std::shared_ptr<ClientView const> const view = mClientControl ? mClientControl->view() : nullptr;
    uint32_t const clientSlots = view ? view->capacity : 0;
    hx::Rect const b = visibleCells.GetRgnBox();
    // 1024 tiles by 3 gives 341 cells, the limit for the clamp below. growStructs adds one to what
    // it is given and takes the maximum with the present grid, so this call can enlarge the
    // structures but not shrink them.
    int const widest = cMaxTilesPerSide / cCellTiles;
    bool const taller = !b.IsEmpty() && b.bottom - b.top > mCellGrid.y;
    bool const wider = b.right - b.left > 0 && b.bottom - b.top > 0 && b.right - b.left > mCellGrid.x;
    if (taller || wider || clientSlots > mClientCapacity)
        growStructs(hx::Point { std::clamp(b.right, 0, widest), std::clamp(b.bottom, 0, widest) },
            std::max(clientSlots, mClientCapacity), view.get());

    // bookCells records the tiles of covered cells in mPendingTiles but leaves those cells out of
    // mPendingCells. So when visibility changes, the pending cells are derived again from the
    // pending tiles: a cell that is no longer covered becomes due, and one still covered is taken
    // out again while its tiles stay booked.
    if (!coveredCells.equals(oldCovered) || !visibleCells.equals(oldVisible)) {
        for (int g = 0; view && g < cSyncGroups; ++g) {
            if (view->groupClients[size_t(g)].sum() == 0)
                continue;
            for (int slot = 0; slot < cLayerSlots; ++slot) {
                hx::StatBitArray cells(mCellGrid);
                cells.AssignDownsizedTiles(0, mPendingTiles[size_t(slot)][size_t(g)].grid(), 0,
                    cCellTiles * mCellGrid.y, cCellTiles, cCellTiles);
                hx::StatBitArray& pending = mPendingCells[size_t(slot)][size_t(g)];
                pending.AssignUnion(0, cells.grid(), 0, mCellGrid.y);
                pending.Reset(coveredCells);
            }
        }
        // The same test as cellShown, with the regions as parameters so that it can be asked of
        // the old and the new state.
        auto const shownIn = [](hx::Region const& covered, hx::Region const& shown, hx::Rect const& cell) {
            return covered.RectInRegion(cell) != 1 && shown.RectInRegion(cell) != 0;
        };
        for (int r = 0; r < mCellGrid.y; ++r) {
            ColumnState& row = mColumnStates[size_t(r)];
            if (mSyncClients.rowCounts()[size_t(r)] > 0) {
                // A client can be in the row's synchronous stream and still be owed cells:
                // asyncPass lets it rejoin while hidden cells stay in its debt. Once such a cell
                // comes into view the client has to go back to asynchronous service, because
                // asyncPass looks at asynchronous clients only.
                hx::StatBitArray owed = clientSet();
                for (int slot = 0; slot < cLayerSlots; ++slot) {
                    for (int c = 0; c < mCellGrid.x; ++c) {
                        hx::Rect const cell { c, r, c + 1, r + 1 };
                        if (!shownIn(oldCovered, oldVisible, cell) && shownIn(coveredCells, visibleCells, cell))
                            owed.AssignUnion(0, row.mClientsPerCell[size_t(slot)][size_t(c)].grid(), 0, 1);
                    }
                }
                owed.AssignIntersect(0, mSyncClients.grid(), r, 1);
                // Split by group because SwitchSyncToAsync carries over the pending tiles of one
                // group at a time.
                for (int g = 0; view && owed.sum() > 0 && g < cSyncGroups; ++g) {
                    hx::StatBitArray switching = owed;
                    switching.AssignIntersect(0, view->groupClients[size_t(g)].grid(), 0, 1);
                    if (switching.sum() > 0)
                        SwitchSyncToAsync(r, r + 1, g, switching);
                }
            }
            // asyncPass does not count hidden cells as remaining work, so it may have cleared this
            // flag while some were still owed. Without setting it again, cells that have just
            // appeared would be passed over.
            if (mAsyncClients.rowCounts()[size_t(r)] > 0)
                row.mHasAsyncWork = true;
        }
    }

    // A visible window with no alpha offset hides what lies behind it, so its largest inner
    // rectangle, moved to desktop coordinates, is added to the caller's list.
    if (visible && static_cast<uint8_t>(filter.alphaOffset) == 0) {
        hx::Rect const opaque = windowRegion.GetLargestIncludedRect();
        coveredRects.push_back(movedBack(opaque, hx::Point {} - position));
    }
}

// For each row, takes the switching clients out of the synchronous stream and turns the group's
// pending tiles into per-cell debts for them, so that an update they had not yet received is not
// lost by the move.
template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::SwitchSyncToAsync(
    int firstRow, int endRow, int group, hx::StatBitArray const& switching)
{
    using namespace bmp_content_proxy_detail;
    // BroadcastDelta and UpdateServerRegion call this while holding the same lock, so the code
    // depends on one thread being able to take it again.
    hx::threading::ScopedWriteLock lock(this);
    SharedClientControl::EffortWatch const timing(mClientControl.get(), cSwitchingEffort);
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, mCellGrid.y);
    // Group 4 has no pending sets, since those arrays hold the four synchronous groups; any group
    // outside 0 to 3 is turned away before it can index them.
    if (group < 0 || group >= cSyncGroups || firstRow >= endRow)
        return;

    int const n = endRow - firstRow;
    std::array<hx::StatBitArray, cLayerSlots> cells { hx::StatBitArray(hx::Point { mCellGrid.x, n }),
        hx::StatBitArray(hx::Point { mCellGrid.x, n }) };
    // Taken before the loop, which may clear these pending tiles. The result starts at firstRow:
    // with firstRow 4, cell row 6 is found in row 2 of the set.
    for (int slot = 0; slot < cLayerSlots; ++slot)
        cells[size_t(slot)].AssignDownsizedTiles(0, mPendingTiles[size_t(slot)][size_t(group)].grid(),
            cCellTiles * firstRow, cCellTiles * n, cCellTiles, cCellTiles);

    for (int r = firstRow; r < endRow; ++r) {
        // Restricted to clients still synchronous in this row; a client that has already left is
        // not owed the group's pending cells a second time.
        hx::StatBitArray moving = rowOf(mSyncClients, r, mClientCapacity);
        moving.AssignIntersect(0, switching.grid(), 0, 1);
        if (moving.sum() == 0)
            continue;
        mSyncClients.AssignSubtract(r, moving.grid(), 0, 1);
        // The count covers the synchronous clients of all groups. Only when none is left in the
        // row are this group's pending tiles dropped, as nobody remains to receive them.
        if (mSyncClients.rowCounts()[size_t(r)] == 0) {
            for (int slot = 0; slot < cLayerSlots; ++slot)
                mPendingTiles[size_t(slot)][size_t(group)].Reset(
                    hx::Rect { 0, cCellTiles * r, cCellTiles * mCellGrid.x, cCellTiles * r + cCellTiles });
        }
        mAsyncClients.AssignUnion(r, switching.grid(), 0, 1);
        ColumnState& row = mColumnStates[size_t(r)];
        for (int slot = 0; slot < cLayerSlots; ++slot) {
            for (int c = mCellGrid.x - 1; c >= 0; --c) {
                if (cells[size_t(slot)].get(unsigned(c), unsigned(r - firstRow)))
                    row.mClientsPerCell[size_t(slot)][size_t(c)].AssignUnion(0, moving.grid(), 0, 1);
            }
        }
        // Set even if no cell was pending: asyncPass skips rows without the flag, and it is
        // asyncPass that lets clients outside the slow group return to the synchronous stream.
        row.mHasAsyncWork = true;
    }
}

// The order matters: structures are grown before the control's sets are combined with them,
// departures and switches are settled before arrivals, and membership is complete before anything
// is sent. `switched` is null or points to one set per synchronous group.
template <class t_TypeStore>
bool WindowBmpContentProxy<t_TypeStore>::BroadcastDelta(
    hx::StatBitArray const& added, hx::StatBitArray const* switched, hx::StatBitArray const& removed)
{
    using namespace bmp_content_proxy_detail;
    hx::threading::ScopedWriteLock lock(this);
    SharedClientControl* const control = mClientControl.get();
    if (control)
        control->checkThread("WindowBmpContentProxy::BroadcastDelta");
    // growStructs adds one to the cell position it is given, so one is taken off here to grow the
    // client capacity alone. A grid of 10 by 8 is passed as 9 by 7 and stays 10 by 8.
    if (control && control->capacity() > mClientCapacity)
        AdjustManagmentStructs(mCellGrid - hx::Point { 1, 1 }, control->capacity());
    if (removed.sum() > 0)
        removeClients(removed.grid());

    hx::Point const tiles = this->mContentBitmap.size();
    // Only whole cells are served: a height of 10 tiles gives 3 rows. The grid bounds the result
    // as well, since the sets below are indexed by it.
    int const rows = std::min(tiles.y / cCellTiles, mCellGrid.y);
    int const columns = std::min(tiles.x / cCellTiles, mCellGrid.x);
    if (switched && rows * columns != 0) {
        for (int g = 0; g < cSyncGroups; ++g) {
            if (switched[g].sum() > 0)
                SwitchSyncToAsync(0, rows, g, switched[g]);
        }
    }

    if (added.sum() > 0 || removed.sum() > 0) {
        for (int r = 0; r < mCellGrid.y; ++r) {
            ColumnState& row = mColumnStates[size_t(r)];
            // Removal comes before addition within the row, so a client number present in both
            // sets ends up registered as a newcomer.
            if (removed.sum() > 0) {
                mAsyncClients.AssignSubtract(r, removed.grid(), 0, 1);
                if (mSyncClients.AssignSubtract(r, removed.grid(), 0, 1) != 0) {
                    for (int c = 0; c < mCellGrid.x; ++c) {
                        row.mClientsPerCell[1][size_t(c)].AssignSubtract(0, removed.grid(), 0, 1);
                        row.mClientsPerCell[0][size_t(c)].AssignSubtract(0, removed.grid(), 0, 1);
                    }
                }
            }
            if (added.sum() > 0) {
                // A newcomer has none of the picture. Where either layer of the row holds content
                // it starts asynchronously, owed all the filled cells; an empty row has nothing to
                // catch up on, so it joins the synchronous stream at once.
                bool const filled
                    = mFilledCells[0].rowCounts()[size_t(r)] > 0 || mFilledCells[1].rowCounts()[size_t(r)] > 0;
                if (filled) {
                    mAsyncClients.AssignUnion(r, added.grid(), 0, 1);
                    oweFilledCells(r, added);
                } else {
                    mSyncClients.AssignUnion(r, added.grid(), 0, 1);
                }
            }
        }
    }

    // The palette goes to newcomers ahead of the passes below, so that it is sent before any tile
    // that this call sends them.
    if (added.sum() > 0) {
        PaletteUpdate palette;
        this->mContentBitmap.GetCurrentPalette(palette);
        sendTo(added, &Content::OnUpdatePaletteEvent, palette);
    }

    if (control && mSyncClients.sum() > 0 && tiles.y >= cCellTiles) {
        for (int g = 0; g < cSyncGroups; ++g)
            syncPass(*control, g, rows, columns, tiles.x);
    }
    // Runs after the synchronous passes, so a client that rejoins a row in here takes part in that
    // row's synchronous sending from the next call on.
    if (control && mAsyncClients.sum() > 0 && tiles.y >= cCellTiles)
        asyncPass(*control, rows, columns, hx::Rect { 0, 0, tiles.x, tiles.y });
    return true;
}

// Books the filled cells, not just recently changed ones, because both kinds of caller need the
// full picture of the row: newcomers have nothing yet, and clients of a failed message lost an
// unknown share of what they should hold.
template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::oweFilledCells(int row, hx::StatBitArray const& clients)
{
    using namespace bmp_content_proxy_detail;
    ColumnState& column = mColumnStates[size_t(row)];
    for (int slot = 0; slot < cLayerSlots; ++slot) {
        if (mFilledCells[size_t(slot)].rowCounts()[size_t(row)] == 0)
            continue;
        for (int c = 0; c < mCellGrid.x; ++c) {
            if (mFilledCells[size_t(slot)].get(unsigned(c), unsigned(row)))
                column.mClientsPerCell[size_t(slot)][size_t(c)].AssignUnion(0, clients.grid(), 0, 1);
        }
    }
    column.mHasAsyncWork = true;
}

// The sender has already cleared its own booking of the row's cells when a message fails, so this
// debt is what brings the content back to the clients.
template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::serveAsynchronously(int row, hx::StatBitArray const& clients)
{
    mSyncClients.AssignSubtract(row, clients.grid(), 0, 1);
    mAsyncClients.AssignUnion(row, clients.grid(), 0, 1);
    oweFilledCells(row, clients);
    mServerExport.RequestExport();
}

// A cell that fails this test is left owed by asyncPass, not dropped, and is sent once
// UpdateServerRegion finds it in view.
template <class t_TypeStore> bool WindowBmpContentProxy<t_TypeStore>::cellShown(int column, int row) const
{
    hx::Rect const cell { column, row, column + 1, row + 1 };
    return mServerExport.mCoveredRegion.RectInRegion(cell) != 1 && mServerExport.mParentRegion.RectInRegion(cell) != 0;
}

template <class t_TypeStore>
bool WindowBmpContentProxy<t_TypeStore>::compressFor(
    hx::CompressState& stream, int slot, hx::mem::MemoryAtomList const& secondary, hx::mem::MemoryAtomList& compressed)
{
    // deflate works on the copy. The caller still needs the plain data, for its uncompressed
    // length and, in flushAsync, for a possible second compression on another slot.
    compressed = secondary;
    if (stream.deflate(compressed) == hx::NoError)
        return true;
    HX_LOG(LogError) << ", this: $" << this << " starts compressor " << slot << " afresh after a deflate error"
                     << std::endl;
    // The fresh stream stands at position 0, and the next message on the slot carries that 0, at
    // which OnSetRegionEvent on the receiving end sets up its decompressor anew. On false the
    // caller must not send `compressed`.
    stream.releaseCompressionStates();
    stream.initializeCompressionStates(1);
    return false;
}

// Visits each row at most once, starting at the group's cursor and wrapping: with cursor 5 and 7
// rows the order is 5, 6, 0, 1, 2, 3, 4. The group's credit, not a row count, decides how far it
// gets.
template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::syncPass(
    SharedClientControl& control, int group, int rows, int columns, int tileWidth)
{
    using namespace bmp_content_proxy_detail;
    SharedClientControl::SpeedGroupState& speed = control.speedGroup(group);
    hx::StatBitArray const& members = control.groupClients(group);
    if (members.sum() == 0
        || (mPendingCells[0][size_t(group)].sum() == 0 && mPendingCells[1][size_t(group)].sum() == 0))
        return;
    int row = mSyncRowCursor[size_t(group)];
    for (int i = 0; i < rows; ++i, ++row) {
        if (row >= rows)
            row = 0;
        // The cursor is set to the row that was not handled, and another export is requested, so
        // the next pass continues there and rows at the bottom are not starved by those at the
        // top.
        if (speed.mGroupCredit <= 0) {
            mSyncRowCursor[size_t(group)] = row;
            mServerExport.RequestExport();
            return;
        }
        if (mSyncClients.rowCounts()[size_t(row)] == 0
            || (mPendingCells[0][size_t(group)].rowCounts()[size_t(row)] == 0
                && mPendingCells[1][size_t(group)].rowCounts()[size_t(row)] == 0))
            continue;
        // Only members that are synchronous in this very row are targets. If there are none, the
        // row's pending cells stay booked.
        hx::StatBitArray targets = rowOf(members, 0, mClientCapacity);
        targets.AssignIntersect(0, mSyncClients.grid(), row, 1);
        if (targets.sum() > 0)
            sendSyncRow(control, group, row, columns, tileWidth, targets);
    }
}

// Serialises the group's pending cells of one row, compresses them once on the group's slot and
// sends the same bytes to all targets.
template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::sendSyncRow(
    SharedClientControl& control, int group, int row, int columns, int tileWidth, hx::StatBitArray const& targets)
{
    using namespace bmp_content_proxy_detail;
    // The band spans the bitmap's full width and one cell's height; row 2 covers tiles 6 to 9.
    hx::Region band(hx::Rect { 0, cCellTiles * row, tileWidth, cCellTiles * row + cCellTiles });
    hx::mem::MemoryAtomList primary0;
    hx::mem::MemoryAtomList primary2;
    hx::mem::MemoryAtomList secondary;
    {
        SharedClientControl::EffortWatch const serialising(&control, cSerialisingEffort);
        std::array<bmp_processing::LAYER, cLayerSlots> const layers { bmp_processing::PALETTE_LAYER,
            bmp_processing::DCT_LAYER };
        std::array<hx::mem::MemoryAtomList*, cLayerSlots> const primaries { &primary0, &primary2 };
        // Both layers append to the one secondary stream, palette layer first. The receiver's
        // decode reads them from it in the same order, so the two must be changed together.
        for (int slot = 0; slot < cLayerSlots; ++slot) {
            hx::StatBitArray& cells = mPendingCells[size_t(slot)][size_t(group)];
            if (cells.rowCounts()[size_t(row)] == 0)
                continue;
            this->mContentBitmap.serialize_tvx8_format(*primaries[size_t(slot)], secondary, layers[size_t(slot)], band,
                &mPendingTiles[size_t(slot)][size_t(group)], true, &cells, nullptr);
            cells.Reset(hx::Rect { 0, row, columns, row + 1 });
        }
    }

    // Groups 0 to 3 use slots 1 to 4, which keeps their streams apart from the asynchronous ones
    // on slots 5 and 6.
    int compressorId = group + 1;
    hx::CompressState& stream = *compressor(compressorId);
    if (!stream.hasSufficientState(targets.grid()))
        stream.initializeCompressionStates(1);
    // Read before compressing, because the message must carry the position at which it begins; the
    // receiver drops an update whose position differs from its own. A fresh stream sends 0, and if
    // that message compressed to 500 bytes the next one sends 500.
    unsigned int state = streamPosition(stream);
    stream.updateConnectedClients(targets.grid());
    hx::mem::MemoryAtomList compressed;
    if (!compressFor(stream, compressorId, secondary, compressed)) {
        serveAsynchronously(row, targets);
        return;
    }

    uint32_t const bytes = primary0.size() + primary2.size() + compressed.size();
    // The group's record gets the size of one message, while the output counter gets it once per
    // target: 1000 bytes to 3 clients are recorded as 1000 and counted as 3000.
    control.speedGroup(group).recordSend(bytes, hx::time::time_qs());
    control.countTranscodedOut(uint64_t(bytes) * uint64_t(targets.sum()));
    SharedClientControl::EffortWatch const sending(&control, cSendingEffort);
    bool const incremental = false;
    // The uncompressed length, which the receiver passes to inflate; the size of the compressed
    // data would be wrong here.
    unsigned int const length = secondary.size();
    sendTo(targets, &Content::OnSetRegionEvent, compressorId, state, band, band, primary0, incremental, primary2,
        length, compressed);
}

// Walks the rows from the cursor and sends ready clients the visible cells they are owed. Clients
// outside the slow group return to the synchronous stream of a row as it is served; those in the
// slow group stay asynchronous.
template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::asyncPass(
    SharedClientControl& control, int rows, int columns, hx::Rect const& tiles)
{
    using namespace bmp_content_proxy_detail;
    // A reference to the control's own set: a client taken out below is left out of the remaining
    // rows too, and the pass ends once the set is empty.
    hx::StatBitArray& ready = control.readyClients();
    hx::StatBitArray const& slowGroup = control.groupClients(cSlowGroup);
    std::optional<int> firstStalled;
    int row = mAsyncRowCursor;
    for (int i = 0; i < rows; ++i, ++row) {
        if (ready.sum() == 0)
            break;
        if (row >= rows)
            row = 0;
        ColumnState& column = mColumnStates[size_t(row)];
        if (mAsyncClients.rowCounts()[size_t(row)] == 0 || !column.mHasAsyncWork)
            continue;
        hx::StatBitArray due = rowOf(ready, 0, mClientCapacity);
        due.AssignIntersect(0, mAsyncClients.grid(), row, 1);
        if (due.sum() == 0)
            continue;
        hx::StatBitArray plain = due;
        plain.AssignSubtract(0, slowGroup.grid(), 0, 1);
        hx::StatBitArray slow = due;
        slow.AssignIntersect(0, slowGroup.grid(), 0, 1);
        // Joining before the sending is deliberate bookkeeping: if a message then fails,
        // flushAsync moves its clients back through serveAsynchronously.
        if (plain.sum() > 0) {
            // They rejoin the row's synchronous stream; what they are owed still goes in this pass.
            mSyncClients.AssignUnion(row, plain.grid(), 0, 1);
            mAsyncClients.AssignSubtract(row, plain.grid(), 0, 1);
        }

        AsyncBatch batch { {}, clientSet(), clientSet(), clientSet() };
        int remaining = 0;
        // Runs one step past the last column. That extra step reads no cell; it sends what the
        // batch still holds, once, on its second slot.
        for (int c = 0; c <= columns; ++c) {
            for (int slot = 0; slot < cLayerSlots; ++slot) {
                bool const anyTiles = batch.tiles[0].NumRects() > 0 || batch.tiles[1].NumRects() > 0;
                if (c == columns) {
                    if (slot == 1 && anyTiles)
                        flushAsync(control, row, batch, tiles);
                    continue;
                }
                hx::StatBitArray& owed = column.mClientsPerCell[size_t(slot)][size_t(c)];
                if (batch.tiles[size_t(slot)].NumRects() > 0 && owed.sum() > 0 && !owed.equals(batch.all))
                    flushAsync(control, row, batch, tiles);
                // Hidden cells are skipped before they are counted in `remaining`, so a row owing
                // nothing but hidden cells can go idle.
                if (owed.sum() == 0 || !cellShown(c, row))
                    continue;
                batch.tiles[size_t(slot)].AssignUnion(hx::Region(cellTiles(c, row)));
                batch.all = owed;
                batch.all.AssignIntersect(0, due.grid(), 0, 1);
                batch.slow = owed;
                batch.slow.AssignIntersect(0, slow.grid(), 0, 1);
                batch.plain = owed;
                batch.plain.AssignIntersect(0, plain.grid(), 0, 1);
                // The debt is struck off before the message goes out; a failed compression books
                // it again. If clients 2, 5 and 9 are owed the cell and 2 and 5 are due, one is
                // left and `remaining` grows by 1.
                owed.AssignSubtract(0, due.grid(), 0, 1);
                remaining += owed.sum();
            }
        }

        // Credit is examined after the whole row, so a client may overdraw it within a row. The
        // first stall fixes the next start at the following row; a value equal to `rows` wraps to
        // 0 there.
        forEachClient(due, [&](int client) {
            ClientDescriptorEx const* record = control.client(client);
            if (record && record->mCredit <= 0) {
                ready.Reset(unsigned(client), 0u);
                if (!firstStalled)
                    firstStalled = row + 1;
            }
        });
        // Clients of a failed message were booked again without being counted in `remaining`, so
        // the failure has to keep the flag up by itself.
        if (remaining == 0 && !batch.failed)
            column.mHasAsyncWork = false;
    }
    if (firstStalled) {
        mAsyncRowCursor = *firstStalled;
        mServerExport.RequestExport();
    }
}

// Sends the gathered tiles in at most two compressions: one shared by all clients if slot 5 can
// serve them together, otherwise slot 5 for the plain clients and slot 6 for the slow ones.
template <class t_TypeStore>
void WindowBmpContentProxy<t_TypeStore>::flushAsync(
    SharedClientControl& control, int row, AsyncBatch& batch, hx::Rect const& tiles)
{
    using namespace bmp_content_proxy_detail;
    // Clips the cells to the tiles the bitmap really has. The batch is emptied straight after, so
    // the caller can go on gathering into it.
    hx::Region layer0 = batch.tiles[0].Intersect(hx::Region(tiles));
    hx::Region layer2 = batch.tiles[1].Intersect(hx::Region(tiles));
    batch.tiles[0].Clear();
    batch.tiles[1].Clear();
    hx::mem::MemoryAtomList primary0;
    hx::mem::MemoryAtomList primary2;
    hx::mem::MemoryAtomList secondary;
    {
        SharedClientControl::EffortWatch const serialising(&control, cSerialisingEffort);
        this->mContentBitmap.serialize_tvx8_format(
            primary0, secondary, bmp_processing::PALETTE_LAYER, layer0, nullptr, false, nullptr, nullptr);
        this->mContentBitmap.serialize_tvx8_format(
            primary2, secondary, bmp_processing::DCT_LAYER, layer2, nullptr, false, nullptr, nullptr);
    }

    hx::CompressState& first = *compressor(cAsyncSlot);
    if (!first.hasSufficientState(batch.plain.grid()))
        first.initializeCompressionStates(1);
    hx::CompressState* second = &first;
    // If the slow clients have also seen all of slot 5's stream, one compression does for
    // everyone; otherwise they are served from slot 6 and no longer count as connected to slot 5.
    if (first.hasSufficientState(batch.all.grid())) {
        first.updateConnectedClients(batch.all.grid());
    } else {
        second = compressor(cSlowAsyncSlot);
        if (!second->hasSufficientState(batch.slow.grid()))
            second->initializeCompressionStates(1);
        first.updateConnectedClients(batch.plain.grid());
        second->updateConnectedClients(batch.slow.grid());
    }
    if (secondary.size() == 0)
        return;

    bool const incremental = false;
    unsigned int const length = secondary.size();
    uint32_t const primaries = primary0.size() + primary2.size();
    // Collects the clients a message was really sent to, so that those of a failed one are not
    // charged.
    hx::StatBitArray served = clientSet();
    hx::mem::MemoryAtomList compressed;
    bool compressedForPlain = false;
    auto const send = [&](hx::StatBitArray const& to, int compressorId, unsigned int state) {
        uint32_t const bytes = primaries + compressed.size();
        control.countTranscodedOut(uint64_t(bytes) * uint64_t(to.sum()));
        SharedClientControl::EffortWatch const sending(&control, cSendingEffort);
        sendTo(to, &Content::OnSetRegionEvent, compressorId, state, layer0, layer2, primary0, incremental, primary2,
            length, compressed);
        served.AssignUnion(0, to.grid(), 0, 1);
    };
    // Undoes the return to the synchronous stream that asyncPass granted before this flush, and
    // tells it through the batch to keep the row's work flag.
    auto const owedAgain = [&](hx::StatBitArray const& clients) {
        serveAsynchronously(row, clients);
        batch.failed = true;
    };

    // Taken before the first compression. When the slow clients share the plain clients' bytes
    // they must be given this same starting position, not the one after it.
    unsigned int const state5 = streamPosition(first);
    if (batch.plain.sum() > 0) {
        compressedForPlain = compressFor(first, cAsyncSlot, secondary, compressed);
        if (compressedForPlain)
            send(batch.plain, cAsyncSlot, state5);
        else
            owedAgain(batch.plain);
    }
    if (batch.slow.sum() > 0) {
        // Compresses separately when the slow clients have their own slot, or when there are no
        // plain clients and so nothing has been compressed yet. Deflating again on a shared slot 5
        // would advance its stream past the message the plain clients received.
        if (second != &first || batch.plain.sum() == 0) {
            int const slot = second == &first ? cAsyncSlot : cSlowAsyncSlot;
            unsigned int const state = streamPosition(*second);
            if (compressFor(*second, slot, secondary, compressed))
                send(batch.slow, slot, state);
            else
                owedAgain(batch.slow);
        } else if (compressedForPlain) {
            send(batch.slow, cAsyncSlot, state5);
        } else {
            // The shared compression has already failed, so the slow clients are owed the cells as
            // well, without a second attempt.
            owedAgain(batch.slow);
        }
    }

    int32_t const charge = int32_t(primaries + compressed.size());
    // Each served client pays for the full message out of its own credit, which may fall below
    // zero; asyncPass checks it after the row. A client without a record is passed over.
    forEachClient(served, [&](int client) {
        if (ClientDescriptorEx* const record = control.client(client)) {
            record->mCredit -= charge;
            record->mBytesSent += uint64_t(charge);
        }
    });
}

} // namespace service
