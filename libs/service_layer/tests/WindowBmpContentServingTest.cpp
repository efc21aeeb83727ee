// The re-serving side of a bitmap content: what a content sends on to its own subscribers, checked
// by decoding every message in a real receiving content per subscriber and comparing pictures;
// the synchronous and asynchronous bookkeeping, budgets, covered cells, leaving subscribers and a
// compressor that fails.
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentProxy.h"
#include "applicationsharing/WindowTypeStore.h"

#include "Reflection.h"
#include "hx_test/LogCapture.h"

#include "BmpClientSets.h"
#include "BmpContentSender.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <zlib.h>

namespace bmp_serving_test {

using namespace bmp_content_test;

class ServingContent;

struct ServingStore {
    using WindowBmpContent = ServingContent;
};

// The store's top class, painting over relaying as the live stack: every call sent to subscribers
// is noted with its destination instead of going to a server.
class ServingContent : public service::WindowBmpContentPainting<service::WindowBmpContentProxy<ServingStore>> {
    SL_REMOTE_REFLECTION(
        ServingContent, service::WindowBmpContentPainting<service::WindowBmpContentProxy<ServingStore>>)

public:
    struct Sent {
        hx::StatBitArray to { Point { 32, 1 } };
        bool isPalette = false;
        PaletteUpdate palette;
        Update region;
    };

    template <class F, class... Args> void remoteInvoke(sl::AddressLabel const& label, F, Args const&... args)
    {
        Sent sent;
        if (label.mChannels)
            sent.to.AssignUnion(0, label.mChannels->grid(), 0, 1);
        fill(sent, args...);
        sent.to.Resize(Point { 32, 1 });
        sentCalls.push_back(std::move(sent));
    }

    std::vector<Sent> sentCalls;

private:
    static void fill(Sent& sent, PaletteUpdate const& palette)
    {
        sent.isPalette = true;
        sent.palette = palette;
    }
    static void fill(Sent&, bool const&) { }
    static void fill(Sent& sent, int const& slot, unsigned int const& state, hx::Region const& layer0,
        hx::Region const& layer2, MemoryAtomList const& primary0, bool const& incremental,
        MemoryAtomList const& primary2, unsigned int const& length, MemoryAtomList const& secondary)
    {
        sent.region = Update { slot, state, layer0, layer2, primary0, incremental, primary2, length, secondary };
    }
};

inline void ServingContent::reflectionSetup(sl::TypeInfo*)
{
}

using Receiver = service::WindowTypeStore4Proxy_w_Paint_Proxy::WindowBmpContent;

std::string servingLog(std::function<void()> const& action)
{
    hx::test::LogCapture capture;
    return hx::test::LogCapture::loggedBy(action);
}

// A content re-serving a sharing peer's picture, shown whole, its subscribers' receivers beside it.
struct Chain : ::testing::Test {
    Chain()
    {
        PaletteUpdate palette = wholePalette();
        content->OnUpdatePaletteEvent(palette);
        content->ConnectServerEvents(node, control);
        show();
        sender.paint(Rect { 0, 0, size.x, size.y });
    }

    void show(hx::Rectlist covering = {})
    {
        content->UpdateServerRegion(Point { 0, 0 }, hx::Region(Rect { 0, 0, 16 * size.x, 16 * size.y }), covering,
            hx::Region(Rect { 0, 0, 4096, 4096 }), 0, service::applicationsharing::ColorFilterUrpAdapter(), true);
    }
    void receive(int slot, Rect const& rect)
    {
        sender.paint(rect);
        sender.update(slot, hx::Region(rect)).sendTo(*content);
    }
    // One tick of the manager: the joining subscribers enter the control first.
    void tick(std::vector<std::pair<unsigned, int>> const& joining = {}, hx::StatBitArray const& leaving = clients({}))
    {
        hx::StatBitArray added = clients({});
        for (auto const& [client, group] : joining) {
            join(*control, client, group);
            added.Set(client, 0u);
            receivers.emplace(client, SmartPtr<Receiver>(new Receiver()));
        }
        std::vector<hx::StatBitArray> none(5, clients({}));
        content->BroadcastDelta(added, none.data(), leaving);
    }
    // Every noted call reaches the receivers it was addressed to, in order; answers the log.
    std::string deliver()
    {
        std::vector<ServingContent::Sent> calls;
        calls.swap(content->sentCalls);
        return servingLog([&] {
            for (ServingContent::Sent& call : calls) {
                for (auto& [client, receiver] : receivers) {
                    if (!call.to.get(client, 0u))
                        continue;
                    if (call.isPalette) {
                        PaletteUpdate palette = call.palette;
                        receiver->OnUpdatePaletteEvent(palette);
                    } else {
                        Update copy = call.region;
                        copy.sendTo(*receiver);
                    }
                }
            }
        });
    }
    // The tiles that travel: palette and DCT (the true-colour layer is each side's own decoding).
    bool sameAsContent(unsigned client) const
    {
        LayeredBitmapEx const& got = receivers.at(client)->mContentBitmap;
        return got.size() == content->mContentBitmap.size()
            && got.equals(content->mContentBitmap, PALETTE_LAYER, TRUE_COLOR_LAYER)
            && got.equals(content->mContentBitmap, DCT_LAYER, REFERENCE_LAYER);
    }
    std::vector<ServingContent::Sent> regionCalls() const
    {
        std::vector<ServingContent::Sent> found;
        for (ServingContent::Sent const& call : content->sentCalls) {
            if (!call.isPalette)
                found.push_back(call);
        }
        return found;
    }

    Point const size { 9, 6 };
    Sender sender { size };
    SmartPtr<service::SharedClientControl> control = controlWith({});
    service::ExportInterface node;
    SmartPtr<ServingContent> content { new ServingContent() };
    std::map<unsigned, SmartPtr<Receiver>> receivers;
};

TEST_F(Chain, JoiningSubscribersGetThePaletteFirstThenEveryFilledCell)
{
    receive(1, Rect { 0, 0, 9, 6 });
    tick({ { 0, 0 }, { 1, 4 } });

    ASSERT_FALSE(content->sentCalls.empty());
    EXPECT_TRUE(content->sentCalls[0].isPalette);
    EXPECT_TRUE(sameClients(content->sentCalls[0].to, { 0, 1 }));
    std::vector<ServingContent::Sent> const regions = regionCalls();
    ASSERT_FALSE(regions.empty());
    // One stream on slot 5 serves both: the slow subscriber gets the very same message.
    for (ServingContent::Sent const& call : regions) {
        EXPECT_EQ(call.region.slot, 5);
        EXPECT_EQ(call.region.incremental, false);
    }
    EXPECT_EQ(regions[0].region.state, 0u);
    std::string const log = deliver();
    EXPECT_EQ(log.find("illegal compressor state"), std::string::npos) << log;
    EXPECT_TRUE(sameAsContent(0));
    EXPECT_TRUE(sameAsContent(1));

    // Group 0 rejoined the synchronous stream of every row with content; group 4 stays asynchronous.
    for (int r = 0; r < size.y / 3; ++r) {
        EXPECT_TRUE(content->mSyncClients.get(0u, unsigned(r)));
        EXPECT_FALSE(content->mAsyncClients.get(0u, unsigned(r)));
        EXPECT_TRUE(content->mAsyncClients.get(1u, unsigned(r)));
    }
    EXPECT_GT(control->dataTrancodedOut(), 0u);
    EXPECT_LT(control->client(0)->mCredit, cAmpleCredit);
}

TEST_F(Chain, AClientJoiningARowWithoutContentIsSynchronousThereAndGetsNothing)
{
    receive(1, Rect { 0, 0, 9, 3 });
    tick({ { 0, 0 } });
    // Cell row 1 had no content: synchronous at once, nothing owed.
    EXPECT_TRUE(content->mSyncClients.get(0u, 1u));
    EXPECT_FALSE(content->mAsyncClients.get(0u, 1u));
    for (ServingContent::Sent const& call : regionCalls())
        EXPECT_EQ(call.region.layer0.GetRgnBox().bottom, 3);
}

TEST_F(Chain, ChangesLeftPendingGoToTheGroupRowByRowOnItsSlot)
{
    receive(1, Rect { 0, 0, 9, 6 });
    tick({ { 0, 0 }, { 2, 0 }, { 3, 1 } });
    deliver();

    // No budget while the update arrives: nothing relayed, the changed tiles pending.
    control->speedGroup(0).mGroupCredit = 0;
    control->speedGroup(1).mGroupCredit = 0;
    receive(1, Rect { 1, 4, 5, 5 });
    EXPECT_GT(content->mPendingCells[0][0].sum() + content->mPendingCells[1][0].sum(), 0);
    control->speedGroup(0).mGroupCredit = cAmpleCredit;
    control->speedGroup(1).mGroupCredit = cAmpleCredit;
    tick();

    std::vector<ServingContent::Sent> const regions = regionCalls();
    ASSERT_EQ(regions.size(), 2u);
    for (ServingContent::Sent const& call : regions) {
        // The whole cell row 1 as the band; one message per group, compressed on group + 1.
        EXPECT_TRUE(call.region.layer0.equals(hx::Region(Rect { 0, 3, 9, 6 })));
        EXPECT_TRUE(call.region.layer2.equals(call.region.layer0));
        EXPECT_EQ(call.region.state, 0u);
    }
    EXPECT_EQ(regions[0].region.slot, 1);
    EXPECT_TRUE(sameClients(regions[0].to, { 0, 2 }));
    EXPECT_EQ(regions[1].region.slot, 2);
    EXPECT_TRUE(sameClients(regions[1].to, { 3 }));
    // The secondary length is the length before compression.
    EXPECT_NE(regions[0].region.length, regions[0].region.secondary.size());
    EXPECT_EQ(content->mPendingCells[0][0].sum() + content->mPendingCells[1][0].sum(), 0);
    EXPECT_EQ(content->mPendingTiles[0][0].sum() + content->mPendingTiles[1][0].sum(), 0);

    std::string const log = deliver();
    EXPECT_EQ(log.find("illegal compressor state"), std::string::npos) << log;
    for (unsigned client : { 0u, 2u, 3u })
        EXPECT_TRUE(sameAsContent(client)) << client;

    // The next message continues the group's stream (the sender's update comes on a slot this
    // side does not compress on, so nothing narrows the group's stream).
    uint32_t const streamed = uint32_t(content->compressor(1)->mStream->total_out);
    control->speedGroup(0).mGroupCredit = 0;
    receive(7, Rect { 0, 0, 2, 1 });
    control->speedGroup(0).mGroupCredit = cAmpleCredit;
    tick();
    std::vector<ServingContent::Sent> const next = regionCalls();
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0].region.slot, 1);
    EXPECT_EQ(next[0].region.state, streamed);
    deliver();
    EXPECT_TRUE(sameAsContent(0));
}

// A slot this side has compressed on carries this side's stream: an update received on the same
// slot number cannot be relayed into it, so it is served from the content instead.
TEST_F(Chain, AnUpdateOnASlotThisSideCompressesOnIsServedNotRelayed)
{
    receive(1, Rect { 0, 0, 9, 6 });
    tick({ { 0, 0 } });
    deliver();
    control->speedGroup(0).mGroupCredit = 0;
    receive(1, Rect { 0, 0, 9, 3 });
    control->speedGroup(0).mGroupCredit = cAmpleCredit;
    tick();
    deliver();
    ASSERT_TRUE(sameAsContent(0));
    ASSERT_GT(content->compressor(1)->mStream->total_out, 0u);

    receive(1, Rect { 0, 3, 9, 6 });
    EXPECT_EQ(control->dataDirectOut(), 0u);
    tick();
    std::string const log = deliver();
    EXPECT_EQ(log.find("illegal compressor state"), std::string::npos) << log;
    EXPECT_TRUE(sameAsContent(0));
}

TEST_F(Chain, AGroupWithoutBudgetWaitsAtItsRowAndAsksForAnotherTick)
{
    receive(1, Rect { 0, 0, 9, 6 });
    tick({ { 0, 0 } });
    deliver();
    control->speedGroup(0).mGroupCredit = 0;
    receive(1, Rect { 0, 4, 9, 5 });
    ASSERT_GT(content->mPendingCells[0][0].sum() + content->mPendingCells[1][0].sum(), 0);

    service::ExportInterface::ChangeCollector collector;
    SmartPtr<service::ExportInterface::IsValid> validity(new service::ExportInterface::IsValid());
    service::ExportInterface manager(&collector, validity);
    manager.mVisible = true;
    content->ConnectServerEvents(manager, control);
    show();
    collector.Reset();
    content->mSyncRowCursor[0] = 1;
    tick();
    EXPECT_TRUE(regionCalls().empty());
    EXPECT_EQ(content->mSyncRowCursor[0], 1);
    EXPECT_GT(collector.GetAndResetContentChange(nullptr), 0u);
}

TEST_F(Chain, AStalledAsynchronousClientLeavesTheReadySetAndTheCursorMovesOn)
{
    receive(1, Rect { 0, 0, 9, 6 });
    tick({ { 1, 4 } });
    deliver();
    control->client(1)->mCredit = 1;
    receive(1, Rect { 0, 0, 9, 6 });
    tick();
    // The first row's message used the budget up: the client waits for the manager's refill.
    EXPECT_EQ(regionCalls().size(), 1u);
    EXPECT_FALSE(control->readyClients().get(1u, 0u));
    EXPECT_EQ(content->mAsyncRowCursor, 1);
    EXPECT_LE(control->client(1)->mCredit, 0);

    control->client(1)->mCredit = cAmpleCredit;
    control->readyClients().Set(1u, 0u);
    tick();
    deliver();
    EXPECT_TRUE(sameAsContent(1));
}

TEST_F(Chain, ACoveredCellIsNotSentUntilItIsUncovered)
{
    receive(1, Rect { 0, 0, 9, 6 });
    // An opaque window above covers cell (1, 0) whole and cell (2, 0) in part.
    show({ Rect { 48, 0, 130, 48 } });
    EXPECT_TRUE(content->mServerExport.mCoveredRegion.equals(hx::Region(Rect { 1, 0, 2, 1 })));
    tick({ { 1, 4 } });
    for (ServingContent::Sent const& call : regionCalls())
        EXPECT_FALSE(call.region.layer0.Union(call.region.layer2).RectInRegion(Rect { 3, 0, 6, 3 }) != 0);
    EXPECT_TRUE(sameClients(content->mColumnStates[0].mClientsPerCell[0][1], { 1 }));
    deliver();
    EXPECT_FALSE(sameAsContent(1));

    show();
    tick();
    deliver();
    EXPECT_TRUE(sameAsContent(1));
}

TEST_F(Chain, UncoveringSwitchesSynchronousClientsOwedTheCellToAsynchronousService)
{
    receive(1, Rect { 0, 0, 9, 6 });
    show({ Rect { 0, 0, 48, 48 } });
    tick({ { 0, 0 } });
    deliver();
    // Cell (0, 0) stayed owed; client 0 is synchronous in row 0 after its first service.
    ASSERT_TRUE(content->mSyncClients.get(0u, 0u));
    ASSERT_TRUE(sameClients(content->mColumnStates[0].mClientsPerCell[0][0], { 0 }));

    show();
    EXPECT_FALSE(content->mSyncClients.get(0u, 0u));
    EXPECT_TRUE(content->mAsyncClients.get(0u, 0u));
    EXPECT_TRUE(content->mColumnStates[0].mHasAsyncWork);
    tick();
    deliver();
    EXPECT_TRUE(sameAsContent(0));
}

TEST_F(Chain, ALeavingClientLeavesEveryStreamAndAReturningOneStartsAfresh)
{
    receive(1, Rect { 0, 0, 9, 6 });
    tick({ { 4, 0 } });
    deliver();
    ASSERT_TRUE(content->compressor(5)->connectedClients().get(4u, 0u));

    hx::StatBitArray const leaving = clients({ 4 });
    control->removeClients(leaving);
    receivers.erase(4);
    tick({}, leaving);
    for (int slot = 0; slot < service::CompressorCache::cSlots; ++slot) {
        EXPECT_FALSE(content->compressor(slot)->connectedClients().get(4u, 0u)) << slot;
        EXPECT_FALSE(content->decompressor(slot)->connectedClients().get(4u, 0u)) << slot;
    }
    for (int r = 0; r < content->mCellGrid.y; ++r) {
        EXPECT_FALSE(content->mSyncClients.get(4u, unsigned(r)));
        EXPECT_FALSE(content->mAsyncClients.get(4u, unsigned(r)));
    }

    tick({ { 4, 0 } });
    std::vector<ServingContent::Sent> const regions = regionCalls();
    ASSERT_FALSE(regions.empty());
    EXPECT_EQ(regions[0].region.state, 0u);
    deliver();
    EXPECT_TRUE(sameAsContent(4));
}

TEST_F(Chain, AMessageThatDoesNotCompressIsNotSentAndItsClientsAreServedAgain)
{
    receive(1, Rect { 0, 0, 9, 6 });
    tick({ { 0, 0 } });
    // Two rounds of synchronous service: the group's slot is in use.
    for (int round = 0; round < 2; ++round) {
        deliver();
        control->speedGroup(0).mGroupCredit = 0;
        receive(7, Rect { 0, 0, 9, 6 });
        control->speedGroup(0).mGroupCredit = cAmpleCredit;
        if (round == 0)
            tick();
    }
    // The group's stream breaks under zlib: its next deflate fails.
    hx::CompressState& stream = *content->compressor(1);
    ASSERT_EQ(stream.mode(), hx::CompressState::Compressor);
    deflateEnd(stream.mStream.get());

    std::string const log = servingLog([&] { tick(); });
    EXPECT_NE(log.find("starts compressor 1 afresh after a deflate error"), std::string::npos) << log;
    // Row 0 failed and was not sent; the next row went out on the fresh stream, which every
    // receiver opens afresh, and row 0 went to asynchronous service.
    int fresh = 0;
    for (ServingContent::Sent const& call : regionCalls()) {
        if (call.region.slot != 1)
            continue;
        EXPECT_EQ(call.region.state, 0u);
        EXPECT_EQ(call.region.layer0.GetRgnBox().top, 3);
        ++fresh;
    }
    EXPECT_EQ(fresh, 1);
    EXPECT_EQ(stream.mode(), hx::CompressState::Compressor);

    // Owed again asynchronously; served in the ticks that follow.
    tick();
    deliver();
    EXPECT_TRUE(sameAsContent(0));
}

TEST_F(Chain, WithoutAClientControlTheRegionIsStillTrackedAndNothingIsSent)
{
    SmartPtr<ServingContent> alone(new ServingContent());
    hx::Rectlist covering;
    alone->UpdateServerRegion(Point { 32, 16 }, hx::Region(Rect { 0, 0, 200, 100 }), covering,
        hx::Region(Rect { 0, 0, 4096, 4096 }), 0, service::applicationsharing::ColorFilterUrpAdapter(), true);
    EXPECT_TRUE(alone->mServerExport.mParentRegion.equals(hx::Region(Rect { 0, 0, 5, 3 })));
    EXPECT_EQ(alone->mCellGrid, (Point { 6, 4 }));
    ASSERT_EQ(covering.size(), 1u);
    EXPECT_EQ(covering[0], (Rect { 32, 16, 232, 116 }));
    alone->SwitchSyncToAsync(0, 4, 0, clients({ 1 }));
    EXPECT_TRUE(alone->BroadcastDelta(clients({}), nullptr, clients({})));
    EXPECT_TRUE(alone->sentCalls.empty());
}

TEST(WindowBmpContentServing, OnlyAnOpaqueVisibleWindowCoversWhatLiesBelow)
{
    struct Row {
        char const* what;
        bool visible;
        int alphaOffset;
        size_t covering;
    };
    for (Row const& row : std::vector<Row> {
             { "opaque", true, 0, 1 },
             { "hidden", false, 0, 0 },
             { "translucent", true, 0x40, 0 },
         }) {
        SCOPED_TRACE(row.what);
        SmartPtr<ServingContent> content(new ServingContent());
        service::applicationsharing::ColorFilterUrpAdapter filter;
        filter.alphaOffset = row.alphaOffset;
        hx::Rectlist covering;
        content->UpdateServerRegion(Point { 0, 0 }, hx::Region(Rect { 0, 0, 96, 96 }), covering,
            hx::Region(Rect { 0, 0, 4096, 4096 }), 0, filter, row.visible);
        EXPECT_EQ(covering.size(), row.covering);
    }
}

} // namespace bmp_serving_test
