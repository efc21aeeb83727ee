// The receiving side of a bitmap content: updates that continue their slot's stream are decoded
// tile for tile, others dropped until a restart; what the relay reaches and what it leaves as
// pending tiles or owed cells; the re-serving structures growing; refused peer input.
#include "applicationsharing/WindowBmpContentProxy.h"

#include "Reflection.h"
#include "bitmap_compression/DctTile.h"
#include "bitmap_compression/MicroTile.h"
#include "bitmap_compression/PaletteTile.h"
#include "hx_test/LogCapture.h"

#include "BmpClientSets.h"
#include "BmpContentSender.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace bmp_proxy_test {

using namespace service::bmp_processing;
using namespace bmp_content_test;

class HandUpContent;

struct ProxyStore {
    using WindowBmpContent = HandUpContent;
};

// The store's top layer: notes every hand-up the proxy makes.
class HandUpContent : public service::WindowBmpContentProxy<ProxyStore> {
    SL_REMOTE_REFLECTION(HandUpContent, service::WindowBmpContentProxy<ProxyStore>)

public:
    struct HandUp {
        LAYER from;
        LAYER to;
        Rect box;
        int tiles;
        bool transcode;
    };

    void UpdateBitmapWithDelta(LAYER from, LAYER to, hx::Region const& region, hx::BitArray const& tiles,
        PaletteUpdate const* palette, bool transcode)
    {
        EXPECT_EQ(palette, nullptr);
        hx::StatBitArray const counted(tiles);
        handUps.push_back({ from, to, region.GetRgnBox(), counted.sum(), transcode });
    }

    std::vector<HandUp> handUps;
};

inline void HandUpContent::reflectionSetup(sl::TypeInfo*)
{
}

using Content = SmartPtr<HandUpContent>;

std::string proxyLog(std::function<void()> const& action)
{
    hx::test::LogCapture capture;
    return hx::test::LogCapture::loggedBy(action);
}

Content newContent()
{
    Content content(new HandUpContent());
    PaletteUpdate palette = wholePalette();
    content->OnUpdatePaletteEvent(palette);
    return content;
}

bool staged(HandUpContent const& content, Sender const& sender)
{
    return content.mStagingBitmap.equals(sender.picture, PALETTE_LAYER, TRUE_COLOR_LAYER)
        && content.mStagingBitmap.equals(sender.picture, DCT_LAYER, REFERENCE_LAYER);
}

hx::Region whole(Point tiles)
{
    return hx::Region(Rect { 0, 0, tiles.x, tiles.y });
}

TEST(WindowBmpContentProxy, AcceptedUpdatesDecodeEveryTileAndHandUpTheChange)
{
    Point const size { 6, 6 };
    Sender sender(size);
    Content content = newContent();
    sender.paint(Rect { 0, 0, 6, 6 });
    Update first = sender.update(1, whole(size));
    first.sendTo(*content);
    EXPECT_TRUE(staged(*content, sender));

    sender.paint(Rect { 2, 3, 5, 4 });
    Update second = sender.update(1, hx::Region(Rect { 2, 3, 5, 4 }));
    ASSERT_NE(second.state, 0u);
    second.sendTo(*content);
    EXPECT_TRUE(staged(*content, sender));

    ASSERT_EQ(content->handUps.size(), 2u);
    EXPECT_EQ(content->handUps[0].tiles, 36);
    EXPECT_EQ(content->handUps[1].tiles, 3);
    EXPECT_EQ(content->handUps[1].box, (Rect { 2, 3, 5, 4 }));
    EXPECT_EQ(content->handUps[1].from, PALETTE_LAYER);
    EXPECT_EQ(content->handUps[1].to, REFERENCE_LAYER);
    EXPECT_TRUE(content->handUps[1].transcode);
    // Both bitmaps span whole cells.
    EXPECT_EQ(content->mContentBitmap.size(), size);
}

TEST(WindowBmpContentProxy, AStreamOutOfStepIsDroppedUntilTheSenderRestartsIt)
{
    Point const size { 6, 3 };
    Sender sender(size);
    Content content = newContent();
    sender.paint(Rect { 0, 0, 6, 3 });
    sender.update(1, whole(size)).sendTo(*content);

    // The receiver misses one message: every later one of the slot is out of step.
    sender.paint(Rect { 0, 0, 2, 1 });
    Update const missed = sender.update(1, hx::Region(Rect { 0, 0, 2, 1 }));
    unsigned int const consumed = missed.state;
    sender.paint(Rect { 4, 2, 6, 3 });
    Update late = sender.update(1, hx::Region(Rect { 4, 2, 6, 3 }));
    std::string const log = proxyLog([&] { late.sendTo(*content); });
    EXPECT_NE(log.find("had an illegal compressor state, local state is: " + std::to_string(consumed)
                  + ", remote it is: " + std::to_string(late.state)),
        std::string::npos)
        << log;
    EXPECT_FALSE(staged(*content, sender));
    EXPECT_EQ(content->handUps.size(), 1u);

    // Another slot is a stream of its own.
    sender.update(2, whole(size)).sendTo(*content);
    EXPECT_TRUE(staged(*content, sender));
    EXPECT_EQ(content->handUps.size(), 2u);

    sender.paint(Rect { 0, 0, 6, 3 });
    sender.restart(1);
    Update restarted = sender.update(1, whole(size));
    EXPECT_EQ(restarted.state, 0u);
    restarted.sendTo(*content);
    EXPECT_TRUE(staged(*content, sender));
}

TEST(WindowBmpContentProxy, ASlotNeverOpenedReportsAllBitsSetAndAcceptsNothingButARestart)
{
    Sender sender(Point { 3, 3 });
    Content content = newContent();
    sender.paint(Rect { 0, 0, 3, 3 });
    sender.update(3, whole(Point { 3, 3 }));
    for (unsigned int claimed : { 17u, 0xFFFFFFFFu }) {
        Update u = sender.update(3, whole(Point { 3, 3 }));
        u.state = claimed;
        std::string const log = proxyLog([&] { u.sendTo(*content); });
        EXPECT_NE(log.find("local state is: 4294967295, remote it is: " + std::to_string(claimed)), std::string::npos)
            << log;
    }
    EXPECT_TRUE(content->handUps.empty());
    EXPECT_EQ(content->decompressor(3)->mode(), hx::CompressState::NoStream);
}

TEST(WindowBmpContentProxy, RefusedPeerInputChangesNothing)
{
    struct Row {
        char const* what;
        int slot;
        Rect region;
    };
    for (Row const& row : std::vector<Row> {
             { "slot below 0", -1, Rect { 0, 0, 3, 3 } },
             { "slot above 7", 8, Rect { 0, 0, 3, 3 } },
             { "negative left", 1, Rect { -3, 0, 3, 3 } },
             { "negative top", 1, Rect { 0, -1, 3, 3 } },
             { "too wide", 1, Rect { 0, 0, 1025, 1 } },
             { "too high", 1, Rect { 0, 0, 1, 100000 } },
         }) {
        SCOPED_TRACE(row.what);
        Content content = newContent();
        Update u;
        u.slot = row.slot;
        u.layer0 = hx::Region(row.region);
        std::string const log = proxyLog([&] { u.sendTo(*content); });
        EXPECT_NE(log.find("refused a region update"), std::string::npos) << log;
        EXPECT_EQ(content->mCellGrid, (Point { 0, 0 }));
        EXPECT_EQ(content->mStagingBitmap.size(), (Point { 0, 0 }));
        EXPECT_TRUE(content->handUps.empty());
        for (int slot = 0; slot < service::CompressorCache::cSlots; ++slot)
            EXPECT_EQ(content->decompressor(slot)->mode(), hx::CompressState::NoStream);
    }
}

TEST(WindowBmpContentProxy, BytesThatDoNotInflateCloseTheSlotUntilARestart)
{
    Point const size { 3, 3 };
    Sender sender(size);
    Content content = newContent();
    sender.paint(Rect { 0, 0, 3, 3 });
    sender.update(1, whole(size)).sendTo(*content);

    Update broken = sender.update(1, whole(size));
    uint8_t const garbage[] = { 0xFF, 0xFE, 0x00, 0x13, 0x77, 0x01 };
    broken.secondary = MemoryAtomList();
    broken.secondary.push_back(garbage, sizeof garbage);
    broken.sendTo(*content);
    EXPECT_EQ(content->decompressor(1)->mode(), hx::CompressState::NoStream);
    EXPECT_EQ(content->handUps.size(), 1u);

    sender.restart(1);
    sender.paint(Rect { 0, 0, 3, 3 });
    sender.update(1, whole(size)).sendTo(*content);
    EXPECT_TRUE(staged(*content, sender));
}

// ---- relay and bookkeeping, with a client control of 32 subscribers

struct RelayFixture : ::testing::Test {
    // Group 0: subscribers 0 and 1; group 1: 2, without budget; group 4: 3, served asynchronously.
    RelayFixture()
    {
        control = controlWith({ { 0, 0 }, { 1, 0 }, { 2, 1 }, { 3, 4 } });
        control->speedGroup(1).mGroupCredit = 0;
        service::ExportInterface node;
        content->ConnectServerEvents(node, control);
        // The re-serving side opens the slot's compressor when it first sends on it.
        content->compressor(1)->initializeCompressionStates(1);
        sender.paint(Rect { 0, 0, 9, 6 });
    }

    Point const size { 9, 6 };
    Sender sender { size };
    Content content = newContent();
    SmartPtr<service::SharedClientControl> control;
};

TEST_F(RelayFixture, InStepGroupsWithBudgetAreRelayedToAndTheOthersGetPendingTiles)
{
    Update u = sender.update(1, hx::Region(Rect { 1, 1, 4, 2 }));
    uint32_t const bytes = u.primary0.size() + u.primary2.size() + u.secondary.size();
    int32_t const credit = control->speedGroup(0).mGroupCredit;
    u.sendTo(*content);

    EXPECT_EQ(control->dataIn(), bytes);
    EXPECT_EQ(control->dataDirectOut(), 2u * bytes);
    EXPECT_EQ(control->receivedSingleRows(), 1);
    EXPECT_EQ(control->speedGroup(0).bytesSent(), bytes);
    EXPECT_EQ(control->speedGroup(0).mGroupCredit, credit - int32_t(bytes));
    EXPECT_EQ(control->speedGroup(1).bytesSent(), 0u);
    EXPECT_TRUE(sameClients(content->compressor(1)->connectedClients(), { 0, 1 }));

    // Group 0 was served; group 1 owes the changed tiles and their cells, by layer.
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(content->mPendingTiles[size_t(slot)][0].sum(), 0);
        EXPECT_EQ(content->mPendingCells[size_t(slot)][0].sum(), 0);
    }
    EXPECT_EQ(content->mPendingTiles[0][1].sum(), 1); // tile (2, 1)
    EXPECT_EQ(content->mPendingTiles[1][1].sum(), 2); // tiles (1, 1) and (3, 1)
    EXPECT_TRUE(content->mPendingCells[0][1].get(0, 0));
    EXPECT_FALSE(content->mPendingCells[0][1].get(1, 0));
    EXPECT_TRUE(content->mPendingCells[1][1].get(0, 0));
    EXPECT_TRUE(content->mPendingCells[1][1].get(1, 0));
    EXPECT_TRUE(content->mFilledCells[1].get(1, 0));

    // The asynchronous subscriber is owed both touched cells.
    service::WindowBmpContentProxy<ProxyStore>::ColumnState const& row = content->mColumnStates[0];
    EXPECT_TRUE(row.mHasAsyncWork);
    EXPECT_TRUE(sameClients(row.mClientsPerCell[1][0], { 3 }));
    EXPECT_TRUE(sameClients(row.mClientsPerCell[1][1], { 3 }));
    EXPECT_TRUE(sameClients(row.mClientsPerCell[0][1], {}));
}

TEST_F(RelayFixture, AGroupWhoseRowsDifferIsNotRelayedTo)
{
    sender.update(1, whole(size)).sendTo(*content);
    ASSERT_EQ(content->mCellGrid.y, 3);
    // Subscriber 1 is served asynchronously in cell row 1.
    content->mSyncClients.Reset(1u, 1u);
    Update u = sender.update(1, hx::Region(Rect { 0, 2, 3, 4 }));
    u.sendTo(*content);
    EXPECT_EQ(control->receivedMultipleRows(), 2);
    EXPECT_TRUE(sameClients(content->compressor(1)->connectedClients(), {}));
    EXPECT_EQ(content->mPendingTiles[0][0].sum() + content->mPendingTiles[1][0].sum(), 6);
}

TEST_F(RelayFixture, WithoutSynchronousSubscribersNothingIsRelayedOrPending)
{
    sender.update(1, hx::Region(Rect { 0, 0, 1, 1 })).sendTo(*content);
    for (int r = 0; r < content->mCellGrid.y; ++r)
        content->mSyncClients.AssignSubtract(r, content->mSyncClients.grid(), r, 1);
    uint64_t const relayed = control->dataDirectOut();
    int const pending = content->mPendingTiles[0][1].sum() + content->mPendingTiles[1][1].sum();
    sender.update(1, whole(size)).sendTo(*content);
    EXPECT_EQ(control->dataDirectOut(), relayed);
    EXPECT_TRUE(sameClients(content->compressor(1)->connectedClients(), {}));
    EXPECT_EQ(content->mPendingTiles[0][1].sum() + content->mPendingTiles[1][1].sum(), pending);
    EXPECT_TRUE(sameClients(content->mColumnStates[1].mClientsPerCell[0][2], { 3 }));
}

TEST_F(RelayFixture, CoveredCellsGetPendingTilesButNoPendingCells)
{
    content->mServerExport.mCoveredRegion = hx::Region(Rect { 0, 1, 1, 2 });
    sender.update(1, whole(size)).sendTo(*content);
    hx::StatBitArray const& cells = content->mPendingCells[0][1];
    EXPECT_FALSE(cells.get(0, 1));
    EXPECT_TRUE(cells.get(1, 1));
    EXPECT_TRUE(cells.get(0, 0));
    EXPECT_EQ(content->mPendingTiles[0][1].sum() + content->mPendingTiles[1][1].sum(), 54);
}

TEST_F(RelayFixture, ASecondUpdateIsRelayedOnlyToSubscribersInStep)
{
    sender.update(1, whole(size)).sendTo(*content);
    // The re-serving side has sent on the slot since; subscriber 4 then joins group 0.
    MemoryAtomList sent;
    uint8_t const bytes[] = { 1, 2, 3 };
    sent.push_back(bytes, sizeof bytes);
    ASSERT_EQ(content->compressor(1)->deflate(sent), hx::NoError);
    join(*control, 4, 0);
    content->mSyncClients.Set(Rect { 4, 0, 5, 3 });
    sender.update(1, hx::Region(Rect { 0, 0, 3, 3 })).sendTo(*content);
    EXPECT_TRUE(sameClients(content->compressor(1)->connectedClients(), {}));
    EXPECT_GT(content->mPendingTiles[0][0].sum(), 0);
}

TEST(WindowBmpContentProxy, GrowingKeepsWhatIsThereAndStartsNewRowsWithTheDefaultService)
{
    SmartPtr<service::SharedClientControl> control = controlWith({ { 0, 0 }, { 5, 2 }, { 9, 4 } });
    Content content = newContent();
    service::ExportInterface node;
    content->ConnectServerEvents(node, control);

    struct Row {
        Point cells;
        uint32_t clients;
        Point grid;
        uint32_t capacity;
    };
    for (Row const& row : std::vector<Row> {
             { { 1, 0 }, 32, { 2, 1 }, 32 },
             { { 0, 0 }, 1, { 2, 1 }, 32 },
             { { 1, 2 }, 33, { 2, 3 }, 64 },
             { { 0, 0 }, 0, { 2, 3 }, 64 },
         }) {
        content->AdjustManagmentStructs(row.cells, row.clients);
        EXPECT_EQ(content->mCellGrid, row.grid);
        EXPECT_EQ(content->mClientCapacity, row.capacity);
        EXPECT_EQ(content->mSyncClients.size(), (Point { int(row.capacity), row.grid.y }));
        EXPECT_EQ(content->mColumnStates.size(), size_t(row.grid.y));
        EXPECT_EQ(content->mColumnStates.back().mClientsPerCell[1].size(), size_t(row.grid.x) + 1);
        EXPECT_EQ(content->mPendingTiles[1][3].size(), (Point { 3 * row.grid.x, 3 * row.grid.y }));
        if (row.grid.y == 1)
            content->mSyncClients.Reset(0u, 0u);
    }
    // Row 0 keeps the change made to it; the rows added later start with the default service.
    EXPECT_FALSE(content->mSyncClients.get(0, 0));
    for (int r = 1; r < 3; ++r) {
        EXPECT_TRUE(content->mSyncClients.get(0, unsigned(r)));
        EXPECT_TRUE(content->mSyncClients.get(5, unsigned(r)));
        EXPECT_FALSE(content->mSyncClients.get(9, unsigned(r)));
        EXPECT_TRUE(content->mAsyncClients.get(9, unsigned(r)));
        EXPECT_EQ(content->mAsyncClients.rowCounts()[size_t(r)], 1);
    }
}

TEST(WindowBmpContentProxy, PaletteUpdatesReachBothBitmapsAndCountOnlyWithEntries)
{
    SmartPtr<service::SharedClientControl> control = controlWith({ { 0, 0 }, { 1, 3 } });
    Content content(new HandUpContent());
    service::ExportInterface node;
    content->ConnectServerEvents(node, control);

    PaletteUpdate none;
    content->OnUpdatePaletteEvent(none);
    EXPECT_EQ(control->dataIn(), 0u);
    EXPECT_EQ(control->dataDirectOut(), 0u);

    PaletteUpdate some;
    some.mSingleEntries[7] = 0x123456;
    content->OnUpdatePaletteEvent(some);
    EXPECT_EQ(control->dataIn(), 1u);
    EXPECT_EQ(control->dataDirectOut(), 2u);
    EXPECT_EQ(content->mContentBitmap.palette()[7], 0x123456u);
    EXPECT_EQ(content->mStagingBitmap.palette()[7], 0x123456u);
}

TEST(WindowBmpContentProxy, WithoutAClientControlTheUpdateIsStillDecoded)
{
    Point const size { 6, 3 };
    Sender sender(size);
    Content content = newContent();
    sender.paint(Rect { 0, 0, 6, 3 });
    sender.update(4, whole(size)).sendTo(*content);
    EXPECT_TRUE(staged(*content, sender));
    EXPECT_EQ(content->mCellGrid, (Point { 3, 2 }));
    EXPECT_EQ(content->mClientCapacity, 0u);

    bool locked = true;
    content->OnLockOutputEvent(locked);
    EXPECT_TRUE(content->mOutputLocked);
}

} // namespace bmp_proxy_test
