// The node painting layer: what each show state paints, how opaque windows above and a hidden
// parent keep pixels from being painted, the opaque and the blended fill, children clipped to their
// parent and blended in list order, what becomes invalid when a window appears or an event
// arrives, and that a child the layer below refuses stays with the tree it belongs to.
#include "WindowPaintingTestClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace window_painting_test {
namespace {

using service::HIDDEN;
using service::NOT_INITIALIZED;
using service::SHOW_CONTENT;
using service::SHOW_SHAPE;

constexpr uint32_t cBackground = 0x00101010;
constexpr uint32_t cDesktop = 0x000000C0;

struct Invalidated {
    hx::Region region;
    uint32_t contentChanges = 0;
    uint32_t regionChanges = 0;
};

Invalidated drain(service::ExportInterface::ChangeCollector& collector)
{
    Invalidated out;
    out.regionChanges = collector.GetAndResetRegionChange();
    out.contentChanges = collector.GetAndResetContentChange(&out.region);
    return out;
}

hx::Region regionOf(std::vector<hx::Rect> const& rects)
{
    hx::Region region;
    for (hx::Rect const& r : rects)
        region.AddRect(r);
    return region;
}

// A 100 by 80 desktop at (0, 0) with one window W at (10, 20) of 30 by 40.
struct Scene {
    Scene()
    {
        addChild(*root, w);
        root->ConnectPaintingEvents(desk.record);
        updateRegions(*root);
        drain(desk.collector);
    }

    SmartPtr<hx::Bitmap> paint()
    {
        SmartPtr<hx::Bitmap> bitmap = canvas(100, 80, cBackground);
        updateRegions(*root);
        root->Paint(*bitmap, false);
        return bitmap;
    }

    DesktopRecord desk;
    NodePtr root = window(0, 0, 100, 80, cDesktop);
    NodePtr w = window(10, 20, 30, 40, 0x00AA0000);
};

TEST(WindowNodePainting, ShowStateDecidesWhatFillsTheWindow)
{
    struct Row {
        char const* name;
        service::SHOW_STATE show;
        bool withContent;
        uint32_t expected;
    };
    uint32_t const contentColour = 0x0000DD00;
    std::vector<Row> const rows = {
        { "shape", SHOW_SHAPE, false, 0x00AA0000 },
        { "not initialised", NOT_INITIALIZED, false, 0x00AA0000 },
        { "content without content", SHOW_CONTENT, false, 0x00AA0000 },
        { "content", SHOW_CONTENT, true, contentColour },
        { "shape with content", SHOW_SHAPE, true, 0x00AA0000 },
        { "hidden", HIDDEN, true, cDesktop },
    };
    for (Row const& row : rows) {
        Scene scene;
        scene.w->OnSetShowStateEvent(row.show);
        if (row.withContent) {
            SmartPtr<FlatContent> content(new FlatContent());
            content->mColour = contentColour;
            SmartPtr<service::WindowContentRMI> as(content.get());
            scene.w->OnSetContentEvent(as);
        }
        SmartPtr<hx::Bitmap> const bitmap = scene.paint();
        EXPECT_EQ(bitmap->getPixel(25u, 40u), row.expected) << row.name;
        EXPECT_EQ(bitmap->getPixel(5u, 5u), cDesktop) << row.name;
    }
}

TEST(WindowNodePainting, HiddenNodeHidesItsWholeSubtree)
{
    Scene scene;
    NodePtr grandChild = window(5, 5, 10, 10, 0x0000FF00);
    addChild(*scene.w, grandChild);
    scene.w->OnSetShowStateEvent(HIDDEN);
    SmartPtr<hx::Bitmap> const bitmap = scene.paint();
    for (unsigned int y = 20; y < 60; ++y) {
        for (unsigned int x = 10; x < 40; ++x)
            ASSERT_EQ(bitmap->getPixel(x, y), cDesktop) << x << "," << y;
    }
}

TEST(WindowNodePainting, OpaqueWindowAboveKeepsTheOneBelowFromPainting)
{
    Scene scene;
    // A later sibling whose content paints nothing: whatever shows inside it was left by others.
    NodePtr above = window(20, 30, 40, 30, 0x00FFFFFF, SHOW_CONTENT);
    above->m_properties.mZLevel = 1;
    SmartPtr<FlatContent> silent(new FlatContent());
    SmartPtr<service::WindowContentRMI> as(silent.get());
    above->OnSetContentEvent(as);
    addChild(*scene.root, above);
    SmartPtr<hx::Bitmap> const bitmap = scene.paint();
    // Inside the later window neither W nor the desktop painted.
    EXPECT_EQ(bitmap->getPixel(25u, 40u), cBackground);
    EXPECT_EQ(bitmap->getPixel(50u, 50u), cBackground);
    // W outside it, and the desktop outside both.
    EXPECT_EQ(bitmap->getPixel(12u, 22u), 0x00AA0000u);
    EXPECT_EQ(bitmap->getPixel(5u, 5u), cDesktop);
    EXPECT_EQ(silent->mPaints, 1);
    EXPECT_TRUE(silent->mVisible);
    EXPECT_EQ(silent->mPosition, (hx::Point { 20, 30 }));
    EXPECT_TRUE(silent->mWindowRegion.equals(hx::Region(hx::Rect { 0, 0, 40, 30 })));
}

TEST(WindowNodePainting, FillIsOpaqueWithoutTopByteOrBlendedWithWholeColour)
{
    uint32_t const fill = 0xAB112233;
    for (int transparency : { 0, 100, 255 }) {
        Scene scene;
        unsigned int colour = fill;
        scene.w->OnSetFillColorEvent(colour);
        auto filter = transparentBy(transparency);
        scene.w->OnSetColorFilterEvent(filter);
        SmartPtr<hx::Bitmap> const bitmap = scene.paint();
        // The reference: the desktop, then the window's box drawn directly.
        SmartPtr<hx::Bitmap> const expected = canvas(100, 80, cBackground);
        expected->FillRect(hx::Rect { 0, 0, 100, 80 }, hx::RGBQUAD(cDesktop));
        if (transparency == 0)
            expected->FillRect(hx::Rect { 10, 20, 40, 60 }, hx::RGBQUAD(fill & 0x00FFFFFFu));
        else
            expected->FillTransparentRect(hx::Rect { 10, 20, 40, 60 }, static_cast<unsigned char>(transparency), fill);
        hx::Point first;
        unsigned int count = 0;
        EXPECT_TRUE(bitmap->Equal(*expected, first, &count))
            << "transparency " << transparency << ": " << count << " pixels differ, first at " << first;
    }
}

TEST(WindowNodePainting, ChildrenAreClippedToTheParentAndBlendedInListOrder)
{
    Scene scene;
    // Both overhang W (placed relative to it); the later one is blended last.
    NodePtr first = window(-10, 10, 30, 20, 0x000000FF);
    NodePtr second = window(10, 20, 40, 30, 0x0000FF00);
    second->m_properties.mZLevel = 1;
    for (NodePtr const& child : { first, second }) {
        auto filter = transparentBy(120);
        child->OnSetColorFilterEvent(filter);
        addChild(*scene.w, child);
    }
    SmartPtr<hx::Bitmap> const bitmap = scene.paint();
    SmartPtr<hx::Bitmap> const expected = canvas(100, 80, cBackground);
    expected->FillRect(hx::Rect { 0, 0, 100, 80 }, hx::RGBQUAD(cDesktop));
    expected->FillRect(hx::Rect { 10, 20, 40, 60 }, hx::RGBQUAD(0x00AA0000));
    expected->SetClipping(hx::Region(hx::Rect { 10, 20, 40, 60 }));
    expected->FillTransparentRect(hx::Rect { 0, 30, 30, 50 }, 120, 0x000000FF);
    expected->FillTransparentRect(hx::Rect { 20, 40, 60, 70 }, 120, 0x0000FF00);
    hx::Point at;
    unsigned int count = 0;
    EXPECT_TRUE(bitmap->Equal(*expected, at, &count)) << count << " pixels differ, first at " << at;
}

TEST(WindowNodePainting, BitmapWithoutClippingGetsNothing)
{
    Scene scene;
    SmartPtr<hx::Bitmap> bitmap(new hx::Bitmap(100, 80, true, cBackground));
    bitmap->SetClipping(hx::Region());
    updateRegions(*scene.root);
    scene.root->Paint(*bitmap, false);
    EXPECT_EQ(bitmap->getPixel(25u, 40u), cBackground);
    EXPECT_EQ(bitmap->getPixel(5u, 5u), cBackground);
}

TEST(WindowNodePainting, WindowThatBecomesVisibleIsInvalidatedOnce)
{
    Scene scene;
    NodePtr late = window(50, -10, 20, 20, 0x00123456);
    addChild(*scene.w, late);

    // By the visibility flag, as when the desktop is selected again: the whole subtree.
    updateRegions(*scene.root, false);
    drain(scene.desk.collector);
    updateRegions(*scene.root, true);
    Invalidated const selected = drain(scene.desk.collector);
    EXPECT_TRUE(selected.region.equals(regionOf({ hx::Rect { 0, 0, 100, 80 } }))) << selected.region;
    updateRegions(*scene.root);
    EXPECT_EQ(drain(scene.desk.collector).region.NumRects(), 0);

    // By the show state: the event and the next update together cover the window.
    late->OnSetShowStateEvent(HIDDEN);
    updateRegions(*scene.root);
    drain(scene.desk.collector);
    late->OnSetShowStateEvent(SHOW_SHAPE);
    updateRegions(*scene.root);
    Invalidated const shown = drain(scene.desk.collector);
    EXPECT_TRUE(shown.region.equals(hx::Region(hx::Rect { 60, 10, 80, 30 }))) << shown.region;
    updateRegions(*scene.root);
    EXPECT_EQ(drain(scene.desk.collector).region.NumRects(), 0);
}

TEST(WindowNodePainting, EventsReportAbsoluteAreasOnceConnected)
{
    using Action = std::function<void(PaintNode&)>;
    struct Row {
        char const* name;
        Action action;
        std::vector<hx::Rect> invalid;
        bool regionUpdate;
    };
    hx::Rect const box { 10, 20, 40, 60 };
    std::vector<Row> const rows = {
        { "show state", [](PaintNode& n) { n.OnSetShowStateEvent(NOT_INITIALIZED); }, { box }, true },
        { "move",
            [](PaintNode& n) {
                hx::Point to { 50, 5 };
                n.OnMoveEvent(to);
            },
            { box, hx::Rect { 50, 5, 80, 45 } }, true },
        { "region",
            [](PaintNode& n) {
                hx::Region r(hx::Rect { 0, 0, 50, 10 });
                n.OnSetRegionEvent(r);
            },
            { box, hx::Rect { 10, 20, 60, 30 } }, true },
        { "fill colour",
            [](PaintNode& n) {
                unsigned int c = 7;
                n.OnSetFillColorEvent(c);
            },
            { box }, false },
        { "same filter",
            [](PaintNode& n) {
                service::applicationsharing::ColorFilterUrpAdapter neutral;
                n.OnSetColorFilterEvent(neutral);
            },
            {}, false },
        { "transparent filter",
            [](PaintNode& n) {
                auto filter = transparentBy(40);
                n.OnSetColorFilterEvent(filter);
            },
            { box }, true },
        { "z-order",
            [](PaintNode& n) {
                unsigned int id = 12345;
                int z = 2;
                n.OnSetZOrderEvent(id, z);
            },
            { box }, true },
        { "clear content", [](PaintNode& n) { n.OnClearContentEvent(); }, { box }, true },
        { "clear children", [](PaintNode& n) { n.OnClearChildsEvent(); }, { box }, true },
        { "empty child list",
            [](PaintNode& n) {
                PaintNode::ChildList none;
                n.OnAddChildsEvent(none);
            },
            {}, false },
    };
    for (Row const& row : rows) {
        for (bool connected : { false, true }) {
            DesktopRecord desk;
            NodePtr root = window(0, 0, 100, 80, cDesktop);
            NodePtr w = window(10, 20, 30, 40, 0x00AA0000);
            addChild(*root, w);
            if (connected)
                root->ConnectPaintingEvents(desk.record);
            updateRegions(*root);
            drain(desk.collector);
            row.action(*w);
            Invalidated const got = drain(desk.collector);
            hx::Region const expected = connected ? regionOf(row.invalid) : hx::Region();
            EXPECT_TRUE(got.region.equals(expected))
                << row.name << (connected ? "" : " (unconnected)") << ": " << got.region;
            EXPECT_EQ(got.regionChanges != 0, connected && row.regionUpdate) << row.name;
        }
    }
}

TEST(WindowNodePainting, ChildrenAddedLaterReportIntoTheSameCollector)
{
    Scene scene;
    NodePtr late = window(60, 30, 10, 10, 0x00FF00FF);
    addChild(*scene.w, late);
    Invalidated const added = drain(scene.desk.collector);
    // The child's box, placed relative to W, lands where the child lies on the desktop.
    EXPECT_TRUE(added.region.equals(hx::Region(hx::Rect { 70, 50, 80, 60 }))) << added.region;
    EXPECT_NE(added.regionChanges, 0u);
    updateRegions(*scene.root);
    drain(scene.desk.collector);
    unsigned int colour = 1;
    late->OnSetFillColorEvent(colour);
    EXPECT_TRUE(drain(scene.desk.collector).region.equals(hx::Region(hx::Rect { 70, 50, 80, 60 })));
}

TEST(WindowNodePainting, RemovingAChildInvalidatesItsLastPlaceAndAnUnknownIdNothing)
{
    Scene scene;
    unsigned int unknown = 987654;
    scene.root->OnRemoveChildEvent(unknown);
    Invalidated const nothing = drain(scene.desk.collector);
    EXPECT_EQ(nothing.region.NumRects(), 0);
    EXPECT_EQ(nothing.regionChanges, 0u);
    EXPECT_EQ(scene.root->children().size(), 1u);

    unsigned int id = scene.w->m_properties.mWindowId;
    scene.root->OnRemoveChildEvent(id);
    Invalidated const removed = drain(scene.desk.collector);
    EXPECT_TRUE(removed.region.equals(hx::Region(hx::Rect { 10, 20, 40, 60 }))) << removed.region;
    EXPECT_NE(removed.regionChanges, 0u);
    EXPECT_TRUE(scene.root->children().empty());
}

TEST(WindowNodePainting, RefusedChildStaysConnectedToItsOwnTree)
{
    Scene mine;
    Scene other;
    // W already hangs under the other desktop; the layer below refuses to place it twice.
    NodePtr stolen = other.w;
    mine.root->OnAddChildEvent(stolen);
    EXPECT_EQ(mine.root->children().size(), 1u);
    EXPECT_EQ(other.w->mPaintingExport.mCollector, &other.desk.collector);

    PaintNode::ChildList list { other.w };
    mine.w->OnAddChildsEvent(list);
    EXPECT_EQ(other.w->mPaintingExport.mCollector, &other.desk.collector);
    EXPECT_TRUE(mine.w->children().empty());
}

TEST(WindowNodePainting, ContentCoversWindowsBelowAndGetsTheNodesState)
{
    Scene scene;
    SmartPtr<FlatContent> content(new FlatContent());
    content->mColour = 0x00445566;
    SmartPtr<service::WindowContentRMI> as(content.get());
    scene.w->OnSetShowStateEvent(SHOW_CONTENT);
    scene.w->OnSetContentEvent(as);
    EXPECT_EQ(content->mRecord.mCollector, &scene.desk.collector);

    SmartPtr<hx::Bitmap> const bitmap = scene.paint();
    EXPECT_EQ(content->mPosition, (hx::Point { 10, 20 }));
    EXPECT_TRUE(content->mVisible);
    // The content's opaque area is what the desktop node's record keeps as covered.
    EXPECT_TRUE(scene.root->mPaintingExport.mCoveredRegion.equals(hx::Region(hx::Rect { 10, 20, 40, 60 })));
    EXPECT_EQ(bitmap->getPixel(25u, 40u), 0x00445566u);

    scene.w->OnSetShowStateEvent(HIDDEN);
    updateRegions(*scene.root);
    EXPECT_FALSE(content->mVisible);
}

} // namespace
} // namespace window_painting_test
