// The node relaying layer: the rotation in which the contents of a tree get their turn, the covering
// rectangles and export requests of the server region pass, with nested positions, and the
// connection of a whole subtree to one change collector.
#include "RelayTreeTestClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace relay_tree_test {
namespace {

using NodePtr = SmartPtr<RelayNode>;
using Log = std::shared_ptr<std::vector<Broadcast>>;

void setContent(RelayNode& node, std::string const& name, Log const& log)
{
    SmartPtr<service::WindowContentRMI> content(new NotingContent(name, log));
    node.OnSetContentEvent(content);
}

std::string broadcastOrder(RelayNode& node, Log const& log)
{
    log->clear();
    hx::StatBitArray const none(hx::Point { 32, 1 });
    std::vector<hx::StatBitArray> groups(5, none);
    node.BroadcastDelta(none, groups.data(), none);
    std::string order;
    for (Broadcast const& b : *log)
        order += b.content;
    return order;
}

TEST(WindowNodeProxy, ChildrenTakeTurnsFirstAndTheOwnContentComesLast)
{
    Log log = std::make_shared<std::vector<Broadcast>>();
    NodePtr root = relayWindow(0, 0, 100, 100);
    for (char const* name : { "a", "b", "c" }) {
        NodePtr child = relayWindow(0, 0, 10, 10);
        setContent(*child, name, log);
        root->OnAddChildEvent(child);
    }
    setContent(*root, "r", log);
    for (char const* expected : { "abcr", "bcar", "cabr", "abcr" })
        EXPECT_EQ(broadcastOrder(*root, log), expected);
}

TEST(WindowNodeProxy, RotationRestartsWhenChildrenWereRemoved)
{
    Log log = std::make_shared<std::vector<Broadcast>>();
    NodePtr root = relayWindow(0, 0, 100, 100);
    std::vector<unsigned int> ids;
    for (char const* name : { "a", "b", "c" }) {
        NodePtr child = relayWindow(0, 0, 10, 10);
        setContent(*child, name, log);
        ids.push_back(child->m_properties.mWindowId);
        root->OnAddChildEvent(child);
    }
    broadcastOrder(*root, log);
    broadcastOrder(*root, log);
    EXPECT_EQ(root->mNextBroadcastChild, 2u);
    root->OnRemoveChildEvent(ids[1]);
    root->OnRemoveChildEvent(ids[2]);
    EXPECT_EQ(broadcastOrder(*root, log), "a");
    EXPECT_EQ(root->mNextBroadcastChild, 1u);
}

TEST(WindowNodeProxy, AnswerIsTheLastContentsAnswer)
{
    Log log = std::make_shared<std::vector<Broadcast>>();
    hx::StatBitArray const none(hx::Point { 32, 1 });
    std::vector<hx::StatBitArray> groups(5, none);
    NodePtr leaf = relayWindow(0, 0, 10, 10);
    EXPECT_TRUE(leaf->BroadcastDelta(none, groups.data(), none));
    EXPECT_TRUE(log->empty());
    SmartPtr<NotingContent> content(new NotingContent("x", log));
    content->mAnswer = false;
    SmartPtr<service::WindowContentRMI> held(content.get());
    leaf->OnSetContentEvent(held);
    EXPECT_FALSE(leaf->BroadcastDelta(none, groups.data(), none));
    EXPECT_EQ(log->size(), 1u);
}

// A record over a collector of the test's own, as the relaying manager's.
struct Collector {
    Collector() { record.mVisible = true; }
    service::ExportInterface::ChangeCollector collector;
    SmartPtr<service::ExportInterface::IsValid> validity { new service::ExportInterface::IsValid() };
    service::ExportInterface record { &collector, validity };
};

// The manager's call for a desktop root: origin the negated position, the root's region as view.
hx::Rectlist serverRegion(RelayNode& root, bool visible = true)
{
    hx::Rectlist covering;
    hx::Point const position = root.m_properties.m_position;
    hx::Region view;
    view.CopyFrom(root.m_properties.m_windowRegion);
    view.OffsetRgn(position);
    root.UpdateServerRegion(hx::Point {} - position, root.m_properties.m_windowRegion, covering, view, 0,
        service::applicationsharing::ColorFilterUrpAdapter(), visible);
    return covering;
}

bool sameRects(hx::Rectlist const& a, std::vector<hx::Rect> const& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

TEST(WindowNodeProxy, OpaqueWindowsCoverInVisitOrderWithNestedPositions)
{
    Collector c;
    NodePtr root = relayWindow(10, 10, 100, 100);
    NodePtr lower = relayWindow(5, 5, 20, 20, 0);
    NodePtr upper = relayWindow(50, 50, 30, 30, 1);
    // Relative to upper: at (55, 55) on the desktop, clipped to upper's area.
    NodePtr nested = relayWindow(5, 5, 40, 10, 0);
    root->OnAddChildEvent(lower);
    root->OnAddChildEvent(upper);
    upper->OnAddChildEvent(nested);
    root->ConnectServerEvents(c.record, {});
    hx::Rectlist const covering = serverRegion(*root);
    std::vector<hx::Rect> const expected = { { 55, 55, 80, 65 }, { 50, 50, 80, 80 }, { 5, 5, 25, 25 },
        // The root's own area, clipped to its region placed by the origin.
        { 0, 0, 90, 90 } };
    EXPECT_TRUE(sameRects(covering, expected));
    // The lower sibling's record keeps what the upper one covers.
    EXPECT_TRUE(lower->mServerExport.mCoveredRegion.PointInRegion(hx::Point { 60, 60 }));
    EXPECT_FALSE(upper->mServerExport.mCoveredRegion.PointInRegion(hx::Point { 10, 10 }));
    EXPECT_EQ(upper->mServerExport.mPosition, (hx::Point { 0, 0 }));
    EXPECT_EQ(nested->mServerExport.mPosition, (hx::Point { 50, 50 }));
    // Each of the four came into view once: one export request each, none the second time.
    EXPECT_EQ(c.collector.GetAndResetContentChange(nullptr), 4u);
    serverRegion(*root);
    EXPECT_EQ(c.collector.GetAndResetContentChange(nullptr), 0u);
}

TEST(WindowNodeProxy, WhatCoversAndWhatDoesNot)
{
    struct Row {
        char const* name;
        bool visible;
        service::SHOW_STATE show;
        short alpha;
        hx::Point position;
        std::vector<hx::Rect> covering;
    };
    std::vector<Row> const rows = {
        { "shown", true, service::SHOW_SHAPE, 0, { 20, 30 }, { { 20, 30, 30, 40 } } },
        { "not visible", false, service::SHOW_SHAPE, 0, { 20, 30 }, {} },
        { "hidden", true, service::HIDDEN, 0, { 20, 30 }, {} },
        { "transparent", true, service::SHOW_SHAPE, 40, { 20, 30 }, {} },
        { "outside the parent", true, service::SHOW_SHAPE, 0, { 200, 300 }, { { 200, 300, 200, 300 } } },
    };
    for (Row const& row : rows) {
        NodePtr root = relayWindow(0, 0, 100, 100);
        root->m_properties.m_colorFilter.alphaOffset = 1;
        root->m_properties.m_colorFilter.offsetActive = true;
        NodePtr child = relayWindow(row.position.x, row.position.y, 10, 10);
        child->m_properties.m_showState = row.show;
        child->m_properties.m_colorFilter.alphaOffset = row.alpha;
        child->m_properties.m_colorFilter.offsetActive = row.alpha != 0;
        root->OnAddChildEvent(child);
        EXPECT_TRUE(sameRects(serverRegion(*root, row.visible), row.covering)) << row.name;
        EXPECT_EQ(child->mServerExport.mVisible, row.visible) << row.name;
    }
}

TEST(WindowNodeProxy, SubtreeAndLaterChildrenReportIntoOneCollector)
{
    Collector c;
    SmartPtr<service::SharedClientControl> control(new service::SharedClientControl());
    NodePtr root = relayWindow(0, 0, 100, 100);
    NodePtr child = relayWindow(0, 0, 50, 50);
    NodePtr grandchild = relayWindow(0, 0, 5, 5);
    root->OnAddChildEvent(child);
    child->OnAddChildEvent(grandchild);
    root->ConnectServerEvents(c.record, control);
    NodePtr later = relayWindow(1, 1, 5, 5);
    grandchild->OnAddChildEvent(later);
    for (NodePtr const& node : { child, grandchild, later }) {
        EXPECT_EQ(node->mServerExport.mCollector, &c.collector);
        EXPECT_EQ(node->mSharedClientControl.get(), control.get());
    }
    serverRegion(*root);
    c.collector.Reset();
    hx::Point moved { 7, 7 };
    later->OnMoveEvent(moved);
    EXPECT_EQ(c.collector.GetAndResetRegionChange(), 1u);
    // Gone with the manager: the records fall silent.
    c.validity->valid = false;
    later->OnMoveEvent(moved);
    EXPECT_EQ(c.collector.GetAndResetRegionChange(), 0u);
}

} // namespace
} // namespace relay_tree_test
