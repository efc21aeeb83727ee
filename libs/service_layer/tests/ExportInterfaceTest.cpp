// Export records and their change collector: when a record reports, how relative and scaled
// rectangles land in desktop coordinates, what going invisible counts, the rectangles held back
// while a region update is pending, and the resets a layer's pass performs.
#include "applicationsharing/ExportInterface.h"

#include "graphic/Region.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace export_interface_test {
namespace {

using service::ExportInterface;
using Collector = ExportInterface::ChangeCollector;

// What records connect to in these tests: `own` is built from the collector and the token, and
// both stay reachable so that a test can count changes or clear the token.
struct Layer {
    Layer()
        : collector(new Collector())
        , validity(new ExportInterface::IsValid())
        , own(collector.get(), validity)
    {
    }
    SmartPtr<Collector> collector;
    SmartPtr<ExportInterface::IsValid> validity;
    // Must stay declared after the two members above, since members are initialized in the order
    // of their declaration and this one is built from them.
    ExportInterface own;
};

// Only position and visibility vary between calls; the regions are empty and the colour filter is
// the default one, so they add nothing to what a test observes.
void place(ExportInterface& record, hx::Point position, bool visible)
{
    record.UpdateVisibleWindowRegion(position, hx::Region(), hx::Region(), hx::Region(), 0,
        service::applicationsharing::ColorFilterUrpAdapter(), visible);
}

// The box encloses the whole collected region. It equals a reported rectangle only if nothing else
// was collected since the last reset.
hx::Rect boxOf(Collector& collector)
{
    return collector.mInvalidRegion.GetRgnBox();
}

TEST(ExportInterface, ReportsOnlyWhileLive)
{
    using Setup = std::function<void(Layer&, ExportInterface&)>;
    // One state of a record and whether it should report. The same calls are made in each state,
    // so the rows differ only by their setup.
    struct Row {
        char const* name;
        Setup setup;
        bool reports;
    };
    std::vector<Row> const rows = {
        { "default record",
            [](Layer&, ExportInterface& r) {
                place(r, { 0, 0 }, true);
            },
            false },
        { "connected and visible",
            [](Layer& l, ExportInterface& r) {
                // Connecting to `own` makes the record report into the layer's collector; it still
                // has to be placed as visible before anything is counted.
                r.ConnectEvents(l.own);
                place(r, { 0, 0 }, true);
            },
            true },
        { "connected, not visible", [](Layer& l, ExportInterface& r) { r.ConnectEvents(l.own); }, false },
        { "token cleared, collector still set",
            [](Layer& l, ExportInterface& r) {
                r.ConnectEvents(l.own);
                place(r, { 0, 0 }, true);
                // The record shares the token with the layer, so clearing it here silences the
                // record although it was never disconnected.
                l.validity->valid = false;
            },
            false },
    };
    for (Row const& row : rows) {
        Layer layer;
        ExportInterface record;
        row.setup(layer, record);
        record.RequestExport();
        record.RequestRegionUpdate();
        record.AddInvalidRect(hx::Rect { 0, 0, 5, 5 });
        record.AddRelativeInvalidRect(hx::Rect { 0, 0, 5, 5 });
        record.AddInvalidRegion(hx::Region(hx::Rect { 10, 10, 20, 20 }));
        record.AddScaledAbsoluteInvalidRegion(hx::Region(hx::Rect { 1, 1, 2, 2 }), { 2, 2 });
        // RequestExport and the four calls that add a rectangle or region count one content change
        // each, which makes 5. RequestRegionUpdate counts as a region change instead.
        EXPECT_EQ(layer.collector->mContentChanges, row.reports ? 5u : 0u) << row.name;
        EXPECT_EQ(layer.collector->mRegionChanges, row.reports ? 1u : 0u) << row.name;
        // A silent record must leave the region empty too, not just the counters.
        EXPECT_EQ(layer.collector->mInvalidRegion.NumRects() != 0, row.reports) << row.name;
    }
}

TEST(ExportInterface, RectanglesLandInDesktopCoordinates)
{
    struct Row {
        char const* name;
        std::function<void(ExportInterface&)> report;
        // The expected box in desktop coordinates, for a record placed at (100, 50).
        hx::Rect box;
    };
    std::vector<Row> const rows = {
        { "absolute",
            [](ExportInterface& r) {
                r.AddInvalidRect(hx::Rect { 1, 2, 3, 4 });
            },
            { 1, 2, 3, 4 } },
        { "relative",
            [](ExportInterface& r) {
                r.AddRelativeInvalidRect(hx::Rect { 0, 0, 10, 10 });
            },
            { 100, 50, 110, 60 } },
        { "scaled",
            [](ExportInterface& r) {
                // Scaled first and then moved by the record's position: left is 1 * 16 + 100 = 116
                // and bottom is 4 * 16 + 50 = 114. The position is added in spite of the word
                // Absolute in the name.
                r.AddScaledAbsoluteInvalidRegion(hx::Region(hx::Rect { 1, 2, 3, 4 }), { 16, 16 });
            },
            { 116, 82, 148, 114 } },
        { "region unchanged",
            [](ExportInterface& r) {
                r.AddInvalidRegion(hx::Region(hx::Rect { 7, 7, 9, 9 }));
            },
            { 7, 7, 9, 9 } },
        // A peer's scale cannot wrap a rectangle around the coordinate range.
        { "scaled beyond the range",
            [](ExportInterface& r) {
                // 0x10000 * 0x10000 is 2^32, which would wrap to 0 in 32 bits; right and bottom
                // stop at the largest coordinate instead. Left and top fit: 0x10000 + 100 is
                // 0x10064.
                r.AddScaledAbsoluteInvalidRegion(hx::Region(hx::Rect { 1, 1, 0x10000, 0x10000 }), { 0x10000, 0x10000 });
            },
            { 0x10064, 0x10032, hx::MaxPtTypeValue, hx::MaxPtTypeValue } },
    };
    for (Row const& row : rows) {
        Layer layer;
        ExportInterface record;
        record.ConnectEvents(layer.own);
        // Placing comes before reporting, because the record needs both the visibility and the
        // position by then.
        place(record, { 100, 50 }, true);
        row.report(record);
        EXPECT_EQ(boxOf(*layer.collector), row.box) << row.name;
    }
}

TEST(ExportInterface, GoingInvisibleCountsOneChangeAndBecomingVisibleNone)
{
    Layer layer;
    ExportInterface record;
    record.ConnectEvents(layer.own);
    place(record, { 0, 0 }, true);
    EXPECT_EQ(layer.collector->mContentChanges, 0u);
    place(record, { 0, 0 }, false);
    EXPECT_EQ(layer.collector->mContentChanges, 1u);
    // Already invisible, so nothing is counted: the step from visible to invisible matters, not
    // the call.
    place(record, { 0, 0 }, false);
    EXPECT_EQ(layer.collector->mContentChanges, 1u);
    layer.validity->valid = false;
    // Goes through the same visible to invisible step that counted above, now with the token
    // cleared.
    place(record, { 0, 0 }, true);
    place(record, { 0, 0 }, false);
    EXPECT_EQ(layer.collector->mContentChanges, 1u) << "a cleared token silences the change too";
}

TEST(ExportInterface, RelativeRectanglesPendingARegionUpdateAreReportedAgainAtTheNewPosition)
{
    Layer layer;
    ExportInterface record;
    record.ConnectEvents(layer.own);
    place(record, { 100, 50 }, true);
    // From here until the next placement, relative rectangles are reported at once and also held
    // back in mPendingRelative.
    record.RequestRegionUpdate();
    record.AddRelativeInvalidRect(hx::Rect { 0, 0, 10, 10 });
    hx::Region first;
    // Reading also empties the collector, so what `second` receives below can come only from the
    // placement in between.
    EXPECT_EQ(layer.collector->GetAndResetContentChange(&first), 1u);
    EXPECT_EQ(first.GetRgnBox(), (hx::Rect { 100, 50, 110, 60 }));
    // No rectangle is added after the first reading. This placement alone reports the held one
    // again, moved to (300, 400), and accounts for both changes counted below.
    place(record, { 300, 400 }, true);
    hx::Region second;
    EXPECT_EQ(layer.collector->GetAndResetContentChange(&second), 2u);
    EXPECT_EQ(second.GetRgnBox(), (hx::Rect { 300, 400, 310, 410 }));
    EXPECT_EQ(record.mPendingRelative.NumRects(), 0);
    // The held rectangles were dropped when they were reported, so another move has nothing to
    // repeat.
    place(record, { 0, 0 }, true);
    EXPECT_EQ(layer.collector->mContentChanges, 0u) << "reported once only";
}

TEST(ExportInterface, PassesReadAndReset)
{
    Layer layer;
    Collector& collector = *layer.collector;
    // The collector is used directly here, without a record, so neither visibility nor the token
    // plays a part.
    collector.AddInvalidRect(hx::Rect { 0, 0, 4, 4 });
    collector.AddRegionChange();
    collector.AddRegionChange();
    // The out region is optional. The two region changes must outlast this call, since each
    // counter is read and reset on its own.
    EXPECT_EQ(collector.GetAndResetContentChange(nullptr), 1u);
    EXPECT_EQ(collector.mInvalidRegion.NumRects(), 0) << "emptied without an out region";
    EXPECT_EQ(collector.GetAndResetRegionChange(), 2u);
    // The second reading gives 0 because the first one reset the counter.
    EXPECT_EQ(collector.GetAndResetRegionChange(), 0u);
    collector.AddInvalidRegion(hx::Region(hx::Rect { 0, 0, 4, 4 }));
    collector.AddRegionChange();
    // Clears both counters and the region in one step, without handing anything back.
    collector.Reset();
    EXPECT_EQ(collector.mContentChanges, 0u);
    EXPECT_EQ(collector.mRegionChanges, 0u);
    EXPECT_EQ(collector.mInvalidRegion.NumRects(), 0);
}

} // namespace
} // namespace export_interface_test
