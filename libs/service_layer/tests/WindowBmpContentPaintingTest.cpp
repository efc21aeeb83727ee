// The painting layer of a bitmap content, in the store of relaying and painting layers: decoded
// updates paint the sender's picture, changes reach the change collector in pixels (or wait for
// the unlock), opaque content covers what lies below, shading of recent changes, and the latency
// distributions of the profile events.
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowTypeStore.h"

#include "graphic/Bitmap.h"
#include "graphic/ColorFilter.h"

#include "BmpContentSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bmp_painting_test {

using namespace bmp_content_test;
using Store = service::WindowTypeStore4Proxy_w_Paint_Proxy;
using PaintedContent = Store::WindowBmpContent;

SmartPtr<PaintedContent> paletteReady()
{
    SmartPtr<PaintedContent> content(new PaintedContent());
    PaletteUpdate palette = wholePalette();
    content->OnUpdatePaletteEvent(palette);
    return content;
}

// A change collector of the test's own, as a manager's painting layer keeps it.
struct Desktop {
    Desktop() { record.mVisible = true; }

    // The content shown at `position` with a window region of `tiles` tiles.
    void show(PaintedContent& content, Point position, Point tiles)
    {
        content.ConnectPaintingEvents(record);
        hx::Region covered;
        content.UpdatePaintingRegion(position, hx::Region(Rect { 0, 0, tiles.x * 16, tiles.y * 16 }), covered,
            hx::Region(Rect { 0, 0, 4096, 4096 }), 0, service::applicationsharing::ColorFilterUrpAdapter(), true);
    }
    hx::Region reported()
    {
        hx::Region region;
        collector.GetAndResetContentChange(&region);
        return region;
    }

    service::ExportInterface::ChangeCollector collector;
    SmartPtr<service::ExportInterface::IsValid> validity { new service::ExportInterface::IsValid() };
    service::ExportInterface record { &collector, validity };
};

// Black, opaque.
std::unique_ptr<hx::Bitmap> canvas(Point pixels)
{
    return std::make_unique<hx::Bitmap>(pixels.x, pixels.y, false, 0u);
}

TEST(WindowBmpContentPainting, DecodedUpdatesPaintTheSendersPicture)
{
    Point const size { 6, 6 };
    Sender sender(size);
    sender.paint(Rect { 0, 0, 6, 6 });
    SmartPtr<PaintedContent> content = paletteReady();
    Desktop desktop;
    desktop.show(*content, Point { 32, 16 }, size);
    // The reference: the sender's own picture with its DCT tiles decoded update by update, as the
    // receiver decodes them.
    sender.update(1, hx::Region(Rect { 0, 0, 6, 6 })).sendTo(*content);
    sender.picture.TranscodeJpeg2TrueColor(Rect { 0, 0, 6, 6 });
    sender.paint(Rect { 1, 4, 5, 6 });
    sender.update(1, hx::Region(Rect { 1, 4, 5, 6 })).sendTo(*content);
    sender.picture.TranscodeJpeg2TrueColor(Rect { 1, 4, 5, 6 });

    std::unique_ptr<hx::Bitmap> painted = canvas(Point { 160, 128 });
    EXPECT_EQ(content->Paint(*painted, false), hx::NoError);

    std::unique_ptr<hx::Bitmap> expected = canvas(Point { 160, 128 });
    expected->PushClipping();
    expected->SetOrigin(Point { 32, 16 });
    expected->SetClipping(hx::Region(Rect { 0, 0, 96, 96 }));
    hx::ColorFilter const identity(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);
    sender.picture.Paint(*expected, Point {}, identity, 0);
    expected->PopClipping();

    int differing = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 160; ++x)
            differing += painted->getPixel(unsigned(x), unsigned(y)) != expected->getPixel(unsigned(x), unsigned(y));
    EXPECT_EQ(differing, 0);
    EXPECT_NE(painted->getPixel(40u, 20u), 0u);
    EXPECT_EQ(painted->getPixel(8u, 8u), 0u);
}

TEST(WindowBmpContentPainting, ChangesAreReportedInPixelsOrHeldUntilTheUnlock)
{
    Point const size { 6, 3 };
    Sender sender(size);
    sender.paint(Rect { 0, 0, 6, 3 });
    SmartPtr<PaintedContent> content = paletteReady();
    Desktop desktop;
    desktop.show(*content, Point { 100, 50 }, size);
    desktop.reported();

    sender.update(1, hx::Region(Rect { 1, 1, 2, 2 })).sendTo(*content);
    EXPECT_TRUE(desktop.reported().equals(hx::Region(Rect { 116, 66, 132, 82 })));

    bool locked = true;
    content->OnLockOutputEvent(locked);
    sender.update(1, hx::Region(Rect { 0, 0, 1, 1 })).sendTo(*content);
    sender.update(1, hx::Region(Rect { 5, 2, 6, 3 })).sendTo(*content);
    EXPECT_EQ(desktop.reported().NumRects(), 0);

    locked = false;
    content->OnLockOutputEvent(locked);
    hx::Region expected(Rect { 100, 50, 116, 66 });
    expected.AddRect(Rect { 180, 82, 196, 98 });
    EXPECT_TRUE(desktop.reported().equals(expected));
    EXPECT_EQ(content->mHeldRegion.NumRects(), 0);

    content->OnLockOutputEvent(locked);
    EXPECT_EQ(desktop.reported().NumRects(), 0);
}

TEST(WindowBmpContentPainting, OnlyVisibleOpaqueContentCoversWhatLiesBelow)
{
    struct Row {
        char const* what;
        bool visible;
        int transparency;
        bool covers;
    };
    for (Row const& row : std::vector<Row> {
             { "opaque", true, 0, true },
             { "hidden", false, 0, false },
             { "translucent", true, 80, false },
         }) {
        SCOPED_TRACE(row.what);
        SmartPtr<PaintedContent> content = paletteReady();
        service::applicationsharing::ColorFilterUrpAdapter filter;
        filter.alphaOffset = row.transparency;
        hx::Region covered(Rect { 0, 0, 5, 5 });
        content->UpdatePaintingRegion(Point { 10, 20 }, hx::Region(Rect { 0, 0, 30, 40 }), covered,
            hx::Region(Rect { 0, 0, 100, 100 }), 0, filter, row.visible);
        hx::Region expected(Rect { 0, 0, 5, 5 });
        if (row.covers)
            expected.AddRect(Rect { 10, 20, 40, 60 });
        EXPECT_TRUE(covered.equals(expected));
    }
}

TEST(WindowBmpContentPainting, ShadingShowsEachRecentChangeAndStopsWhenSwitchedOff)
{
    Point const size { 3, 3 };
    Sender sender(size);
    sender.paint(Rect { 0, 0, 3, 3 });
    SmartPtr<PaintedContent> content = paletteReady();
    Desktop desktop;
    desktop.show(*content, Point {}, size);
    std::unique_ptr<hx::Bitmap> target = canvas(Point { 48, 48 });
    content->Paint(*target, true);
    sender.update(1, hx::Region(Rect { 0, 0, 3, 3 })).sendTo(*content);
    sender.update(1, hx::Region(Rect { 1, 1, 2, 2 })).sendTo(*content);
    EXPECT_EQ(content->mChangeHistory.size(), 2u);

    std::unique_ptr<hx::Bitmap> plain = canvas(Point { 48, 48 });
    content->Paint(*plain, true);
    std::unique_ptr<hx::Bitmap> unshaded = canvas(Point { 48, 48 });
    content->mChangeHistory.clear();
    content->Paint(*unshaded, true);
    // The tile changed twice is shaded twice, the others once: each step moves the pixel.
    EXPECT_NE(plain->getPixel(20u, 20u), unshaded->getPixel(20u, 20u));
    EXPECT_NE(plain->getPixel(4u, 4u), unshaded->getPixel(4u, 4u));

    content->Paint(*target, false);
    EXPECT_TRUE(content->mChangeHistory.empty());
    sender.update(1, hx::Region(Rect { 0, 0, 1, 1 })).sendTo(*content);
    EXPECT_TRUE(content->mChangeHistory.empty());
}

TEST(WindowBmpContentPainting, ProfileDurationsFillTheLatencyBuckets)
{
    SmartPtr<PaintedContent> content = paletteReady();
    struct Row {
        int durationMs;
        size_t bucket;
        bool aboveSmall;
    };
    for (Row const& row : std::vector<Row> { { 950, 9, false }, { 1000, 0, true }, { 0, 0, false } }) {
        service::TimingLog log;
        log.add("peer", "");
        // The painting layer's own entry is stamped now; the first entry lies the duration before.
        hx::time::DateTime const now = hx::time::DateTime::Current();
        int64_t const start = now.toPosixValueMs() - row.durationMs;
        log.mEntries[0].mTime = hx::time::DateTime(start / 1000, uint32_t(start % 1000));
        std::vector<uint32_t> const before = content->mLatency1000.range();
        uint32_t const aboveBefore = content->mLatency1000.upper_range();
        content->onProfileEvent("window", { 0.5f, 0.25f }, log);
        std::vector<uint32_t> const after = content->mLatency1000.range();
        if (row.aboveSmall) {
            EXPECT_EQ(content->mLatency1000.upper_range(), aboveBefore + 1);
        } else {
            EXPECT_EQ(after[row.bucket], before[row.bucket] + 1);
        }
    }
}

} // namespace bmp_painting_test
