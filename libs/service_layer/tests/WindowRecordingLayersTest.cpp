// The recording layers of the window tree: what each node event reports into the recording
// collector, the recording regions a walk computes, what the manager's desktop calls report, that
// records held by nodes fall silent when the manager goes, the EMF content's export requests, and
// the live store's type list.
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentRecording.h"
#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowEmfContentRecording.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowNodeRecording.h"
#include "applicationsharing/WindowTypeStore.h"

#include "WindowPaintingTestClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace window_recording_test {

using service::HIDDEN;
using service::SHOW_CONTENT;
using service::SHOW_SHAPE;
using window_painting_test::DesktopRecord;
using window_painting_test::transparentBy;

struct RecordStore;
using RecordNode = service::WindowNodeRecording<service::WindowNodePainting<service::WindowNodeRMI<RecordStore>>>;
using NodePtr = SmartPtr<RecordNode>;
using RecordManager
    = service::WindowManagerRecording<service::WindowManagerPainting<service::WindowManagerRMI<RecordStore>>>;
using RecordEmf = service::WindowEmfContentRecording<
    service::WindowEmfContentPainting<service::WindowEmfContentProxy<RecordStore>>>;

struct RecordStore {
    using WindowManager = RecordManager;
    using WindowEmfContent = RecordEmf;
    using WindowBmpContent = window_store_test::ListBmpContentRMI;
    using WindowNode = RecordNode;
};

NodePtr window(int x, int y, int w, int h, service::SHOW_STATE show = SHOW_SHAPE)
{
    NodePtr node(new RecordNode());
    hx::threading::ScopedWriteLock lock(node.get());
    node->m_properties.m_windowRegion.Reset(hx::Rect { 0, 0, w, h });
    node->m_properties.m_position = hx::Point { x, y };
    node->m_properties.m_showState = show;
    return node;
}

// A node connected to a collector of the test's own and made visible by a walk.
struct Recorded {
    Recorded()
    {
        node->ConnectRecordingEvents(desktop.record);
        hx::Region covered;
        node->UpdateRecordingRegion(hx::Point {}, hx::Region(hx::Rect { 0, 0, 400, 300 }), covered,
            hx::Region(hx::Rect { 0, 0, 400, 300 }), 0, service::applicationsharing::ColorFilterUrpAdapter(), true);
        counts();
    }
    // Exports and region updates reported since the last call.
    std::pair<uint32_t, uint32_t> counts()
    {
        uint32_t const exports = desktop.collector.GetAndResetContentChange(nullptr);
        return { exports, desktop.collector.GetAndResetRegionChange() };
    }

    DesktopRecord desktop;
    NodePtr node = window(10, 20, 100, 50, SHOW_CONTENT);
};

TEST(WindowNodeRecording, EachEventReportsItsExportAndRegionRequests)
{
    struct Row {
        char const* what;
        std::function<void(RecordNode&)> event;
        uint32_t exports;
        uint32_t regionUpdates;
    };
    auto const filtered = [](int transparency) {
        return [transparency](RecordNode& n) {
            service::applicationsharing::ColorFilterUrpAdapter filter = transparentBy(transparency);
            n.OnSetColorFilterEvent(filter);
        };
    };
    std::vector<Row> const rows {
        { "content to shape", [](RecordNode& n) { n.OnSetShowStateEvent(SHOW_SHAPE); }, 1, 0 },
        { "content to hidden", [](RecordNode& n) { n.OnSetShowStateEvent(HIDDEN); }, 1, 1 },
        { "move",
            [](RecordNode& n) {
                hx::Point to { 30, 40 };
                n.OnMoveEvent(to);
            },
            0, 1 },
        { "the same filter",
            [](RecordNode& n) {
                service::applicationsharing::ColorFilterUrpAdapter same(n.m_properties.m_colorFilter);
                n.OnSetColorFilterEvent(same);
            },
            0, 0 },
        { "transparency 0 to 80", filtered(80), 1, 1 },
        { "fill colour",
            [](RecordNode& n) {
                unsigned int colour = 0x123456;
                n.OnSetFillColorEvent(colour);
            },
            1, 0 },
        { "region",
            [](RecordNode& n) {
                hx::Region region(hx::Rect { 0, 0, 5, 5 });
                n.OnSetRegionEvent(region);
            },
            0, 1 },
        { "remove an unknown child",
            [](RecordNode& n) {
                unsigned int id = 987654;
                n.OnRemoveChildEvent(id);
            },
            0, 1 },
        { "add an empty list",
            [](RecordNode& n) {
                RecordNode::ChildList none;
                n.OnAddChildsEvent(none);
            },
            0, 1 },
        { "clear the content", [](RecordNode& n) { n.OnClearContentEvent(); }, 1, 0 },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        Recorded recorded;
        row.event(*recorded.node);
        EXPECT_EQ(recorded.counts(), std::make_pair(row.exports, row.regionUpdates));
    }
}

TEST(WindowNodeRecording, ATransparentNodeReportsOnlyTheExportWhenItsTransparencyStaysNonZero)
{
    Recorded recorded;
    service::applicationsharing::ColorFilterUrpAdapter first = transparentBy(80);
    recorded.node->OnSetColorFilterEvent(first);
    recorded.counts();
    service::applicationsharing::ColorFilterUrpAdapter second = transparentBy(90);
    recorded.node->OnSetColorFilterEvent(second);
    EXPECT_EQ(recorded.counts(), std::make_pair(1u, 0u));
}

TEST(WindowNodeRecording, AddedChildrenReportIntoTheSameCollector)
{
    Recorded recorded;
    NodePtr child = window(5, 5, 20, 20);
    recorded.node->OnAddChildEvent(child);
    EXPECT_EQ(recorded.counts(), std::make_pair(0u, 1u));
    hx::Region covered;
    recorded.node->UpdateRecordingRegion(hx::Point {}, hx::Region(hx::Rect { 0, 0, 400, 300 }), covered,
        hx::Region(hx::Rect { 0, 0, 400, 300 }), 0, service::applicationsharing::ColorFilterUrpAdapter(), true);
    recorded.counts();
    hx::Point to { 7, 7 };
    child->OnMoveEvent(to);
    EXPECT_EQ(recorded.counts(), std::make_pair(0u, 1u));
}

TEST(WindowNodeRecording, TheWalkCoversOpaqueWindowsClippedToTheirParent)
{
    // A parent at (10, 20) of 100 by 50; a child overhanging its right edge above an earlier one.
    NodePtr parent = window(10, 20, 100, 50);
    NodePtr earlier = window(0, 0, 40, 30);
    NodePtr later = window(80, 10, 60, 20);
    {
        hx::threading::ScopedWriteLock lock(later.get());
        later->m_properties.mZLevel = 1;
    }
    parent->OnAddChildEvent(earlier);
    parent->OnAddChildEvent(later);
    DesktopRecord desktop;
    parent->ConnectRecordingEvents(desktop.record);

    hx::Region covered;
    hx::Region const screen(hx::Rect { 0, 0, 400, 300 });
    parent->UpdateRecordingRegion(
        hx::Point {}, screen, covered, screen, 0, service::applicationsharing::ColorFilterUrpAdapter(), true);
    EXPECT_TRUE(later->mRecordingExport.mCoveredRegion.equals(hx::Region()));
    EXPECT_TRUE(earlier->mRecordingExport.mCoveredRegion.equals(hx::Region(hx::Rect { 90, 30, 110, 50 })));
    hx::Region expected(hx::Rect { 90, 30, 110, 50 });
    expected.AddRect(hx::Rect { 10, 20, 50, 50 });
    expected.AddRect(hx::Rect { 10, 20, 110, 70 });
    EXPECT_TRUE(covered.equals(expected));
    EXPECT_EQ(earlier->mRecordingExport.mPosition, (hx::Point { 10, 20 }));

    // Not visible: nothing is covered and the reports are dropped.
    hx::Region none;
    parent->UpdateRecordingRegion(
        hx::Point {}, screen, none, screen, 0, service::applicationsharing::ColorFilterUrpAdapter(), false);
    EXPECT_EQ(none.NumRects(), 0);
    EXPECT_FALSE(earlier->mRecordingExport.mVisible);
    desktop.collector.Reset();
    hx::Point to { 3, 3 };
    earlier->OnMoveEvent(to);
    EXPECT_EQ(desktop.collector.GetAndResetRegionChange(), 0u);
}

struct ManagerRecorded {
    std::pair<uint32_t, uint32_t> counts()
    {
        uint32_t const exports = manager->mRecordingCollector.GetAndResetContentChange(nullptr);
        return { exports, manager->mRecordingCollector.GetAndResetRegionChange() };
    }
    void add(std::string const& name, NodePtr root)
    {
        bool automatic = false;
        unsigned int background = 0;
        manager->OnAddDesktopEvent(name, root, automatic, background);
    }

    SmartPtr<RecordManager> manager { new RecordManager() };
};

TEST(WindowManagerRecording, DesktopCallsReportExportsAndRegionUpdates)
{
    ManagerRecorded recorded;
    EXPECT_TRUE(recorded.manager->HasRecordingAbilities());
    recorded.add("one", window(0, 0, 200, 100));
    EXPECT_EQ(recorded.counts(), std::make_pair(1u, 0u));
    recorded.manager->OnSelectDesktopEvent("one");
    EXPECT_EQ(recorded.counts(), std::make_pair(0u, 1u));
    recorded.manager->OnSelectDesktopEvent("one");
    EXPECT_EQ(recorded.counts(), std::make_pair(0u, 0u));

    // Known name: no new export, but the new root is connected and the active desktop updates.
    NodePtr second = window(0, 0, 300, 100);
    recorded.add("one", second);
    EXPECT_EQ(recorded.counts(), std::make_pair(0u, 1u));
    EXPECT_EQ(second->mRecordingExport.mCollector, &recorded.manager->mRecordingCollector);

    recorded.add("TavoluxInvalidDesktop", window(0, 0, 10, 10));
    EXPECT_EQ(recorded.counts().first, 0u);
    recorded.manager->OnRemoveDesktopEvent("absent");
    EXPECT_EQ(recorded.counts(), std::make_pair(0u, 0u));
    recorded.manager->OnRemoveDesktopEvent("one");
    EXPECT_EQ(recorded.counts(), std::make_pair(0u, 1u));
    EXPECT_EQ(recorded.manager->activeDesktop(), "TavoluxInvalidDesktop");
}

TEST(WindowManagerRecording, RecordsHeldByNodesFallSilentWhenTheManagerGoes)
{
    NodePtr root = window(0, 0, 200, 100, SHOW_CONTENT);
    service::ExportInterface held;
    {
        ManagerRecorded recorded;
        recorded.add("one", root);
        held = root->mRecordingExport;
        held.mVisible = true;
        held.RequestExport();
        EXPECT_EQ(recorded.counts().first, 2u);
    }
    EXPECT_FALSE(held.isLive());
    held.RequestExport();
    held.RequestRegionUpdate();
}

TEST(WindowEmfContentRecording, EveryCallCountsOneExport)
{
    SmartPtr<RecordEmf> content(new RecordEmf());
    DesktopRecord desktop;
    content->ConnectRecordingEvents(desktop.record);
    hx::Region covered;
    content->UpdateRecordingRegion(hx::Point {}, hx::Region(hx::Rect { 0, 0, 64, 48 }), covered,
        hx::Region(hx::Rect { 0, 0, 64, 48 }), 0, service::applicationsharing::ColorFilterUrpAdapter(), true);
    EXPECT_EQ(covered.NumRects(), 0) << "the recording layer covers nothing";
    desktop.collector.Reset();

    int id = 4;
    service::EmfTile tile;
    tile.mEmf = SmartPtr<hx::Emf>(new hx::Emf());
    content->OnAddEmfEvent(id, tile);
    hx::mem::MemoryAtomList record("r", 1);
    content->OnPushBackEmfRecordEvent(id, record);
    unsigned int index = 0;
    content->OnRemoveEmfRecordEvent(id, index);
    content->OnEraseEmfEvent(id);
    EXPECT_EQ(desktop.collector.GetAndResetContentChange(nullptr), 4u);
    EXPECT_EQ(content->mTiles.count(4), 0u);

    // Not visible: nothing counts.
    content->UpdateRecordingRegion(hx::Point {}, hx::Region(), covered, hx::Region(), 0,
        service::applicationsharing::ColorFilterUrpAdapter(), false);
    desktop.collector.Reset();
    content->OnPushBackEmfRecordEvent(id, record);
    EXPECT_EQ(desktop.collector.GetAndResetContentChange(nullptr), 0u);
}

TEST(WindowRecordingStore, TheLiveTypeListNamesTheRecordingLayers)
{
    using Live = service::WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
    service::TypeInfoList const& types = service::GetWindowManagerStaticTypeInfo<Live>();
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types[0], Live::WindowManager::getStaticTypeInfo());
    EXPECT_EQ(types[3], Live::WindowNode::getStaticTypeInfo());
    auto const trait
        = [](sl::TypeInfo const* type) { return type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT); };
    uint64_t const serverAndClient = sl::IS_SERVER | sl::IS_CLIENT;
    EXPECT_EQ(trait(Live::WindowBmpContent::getStaticTypeInfo()) & serverAndClient, serverAndClient);
    EXPECT_EQ(trait(Live::WindowEmfContent::getStaticTypeInfo()) & sl::IS_SERVER, 0u);
    EXPECT_NE(trait(Live::WindowNode::getStaticTypeInfo()) & sl::IS_CLIENT, 0u);
}

} // namespace window_recording_test
