// The replicated window node: children kept in stable z-order, adds and removals by window id, the
// comparison and its blind spots, the text form, the method table, and the bounds that keep a
// peer-built tree finite and acyclic.
#include "WindowTreeTestClasses.h"

#include "hx_test/LogCapture.h"

#include "presentation/ArgCoder.h"
#include "presentation/TransportProperties.h"

#include <gtest/gtest.h>

#include <list>
#include <sstream>
#include <string>
#include <vector>

namespace window_tree_test {
namespace {

using NodePtr = SmartPtr<TreeNode>;

void add(TreeNode& parent, NodePtr child)
{
    parent.OnAddChildEvent(child);
}

std::vector<int> zLevelsOf(TreeNode const& node)
{
    std::vector<int> levels;
    for (NodePtr const& child : node.children())
        levels.push_back(child->m_properties.mZLevel);
    return levels;
}

TEST(WindowNodeRMI, ChildrenStayInStableZOrder)
{
    struct Step {
        unsigned int id;
        int zLevel;
    };
    struct Row {
        char const* name;
        std::vector<Step> adds;
        std::vector<unsigned int> ids;
    };
    std::vector<Row> const rows = {
        { "one by one", { { 1, 5 }, { 2, 1 }, { 3, 3 } }, { 2, 3, 1 } },
        { "equal level goes after", { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 2 } }, { 1, 2, 4, 3 } },
        { "negative levels first", { { 1, 0 }, { 2, -7 }, { 3, 0 } }, { 2, 1, 3 } },
    };
    for (Row const& row : rows) {
        NodePtr parent(new TreeNode());
        for (Step const& step : row.adds)
            add(*parent, nodeWith(step.id, step.zLevel));
        EXPECT_EQ(idsOf(*parent), row.ids) << row.name;
    }
}

TEST(WindowNodeRMI, ZOrderEventRestacksTheNamedChildOnly)
{
    NodePtr parent(new TreeNode());
    for (auto [id, z] : { std::pair { 10u, 1 }, { 20u, 2 }, { 30u, 3 } })
        add(*parent, nodeWith(id, z));
    unsigned int id = 30;
    int z = 1;
    parent->OnSetZOrderEvent(id, z);
    EXPECT_EQ(idsOf(*parent), (std::vector<unsigned int> { 10, 30, 20 }));
    EXPECT_EQ(zLevelsOf(*parent), (std::vector<int> { 1, 1, 2 }));
    // The node's own z-level is not what the event addresses.
    unsigned int unknown = parent->m_properties.mWindowId;
    int level = 9;
    parent->OnSetZOrderEvent(unknown, level);
    EXPECT_EQ(parent->m_properties.mZLevel, 0);
    EXPECT_EQ(idsOf(*parent), (std::vector<unsigned int> { 10, 30, 20 }));
}

TEST(WindowNodeRMI, AddingAKnownIdKeepsTheOldChild)
{
    NodePtr parent(new TreeNode());
    NodePtr first = nodeWith(5, 1);
    first->m_properties.mWindowTitle = "old";
    add(*parent, first);
    NodePtr again = nodeWith(5, 9);
    again->m_properties.mWindowTitle = "new";
    add(*parent, again);
    ASSERT_EQ(parent->children().size(), 1u);
    EXPECT_EQ(parent->children().front().get(), first.get());
    EXPECT_EQ(first->m_properties.mWindowTitle, "old");
    EXPECT_EQ(first->m_properties.mZLevel, 1);
}

TEST(WindowNodeRMI, AddChildsKeepsKnownAppendsNewRemovesUnnamedThroughTheChain)
{
    NodePtr parent(new TreeNode());
    NodePtr nine = nodeWith(9, 2);
    add(*parent, nine);
    add(*parent, nodeWith(4, 1));
    std::list<NodePtr> incoming { nodeWith(7, 0), nodeWith(9, 5) };
    parent->OnAddChildsEvent(incoming);
    EXPECT_EQ(idsOf(*parent), (std::vector<unsigned int> { 7, 9 }));
    EXPECT_EQ(parent->children().back().get(), nine.get());
    EXPECT_EQ(nine->m_properties.mZLevel, 2);
    EXPECT_EQ(parent->mRemoved, (std::vector<unsigned int> { 4 }));
}

TEST(WindowNodeRMI, UnnamedChildrenAreRemovedInAscendingIdOrder)
{
    NodePtr parent(new TreeNode());
    for (unsigned int id : { 8u, 3u, 6u })
        add(*parent, nodeWith(id));
    std::list<NodePtr> incoming { nodeWith(1) };
    parent->OnAddChildsEvent(incoming);
    EXPECT_EQ(parent->mRemoved, (std::vector<unsigned int> { 3, 6, 8 }));
    EXPECT_EQ(idsOf(*parent), (std::vector<unsigned int> { 1 }));
}

TEST(WindowNodeRMI, EmptyChildListAndUnknownRemovalChangeNothing)
{
    NodePtr parent(new TreeNode());
    add(*parent, nodeWith(1));
    add(*parent, nodeWith(2));
    std::list<NodePtr> none;
    parent->OnAddChildsEvent(none);
    unsigned int unknown = 77;
    parent->OnRemoveChildEvent(unknown);
    EXPECT_EQ(idsOf(*parent), (std::vector<unsigned int> { 1, 2 }));
}

TEST(WindowNodeRMI, RemovingASharedIdRemovesOnlyTheFirst)
{
    NodePtr parent(new TreeNode());
    NodePtr a = nodeWith(3, 1);
    NodePtr b = nodeWith(3, 2);
    std::list<NodePtr> incoming { a, b };
    parent->OnAddChildsEvent(incoming);
    ASSERT_EQ(parent->children().size(), 2u);
    unsigned int id = 3;
    parent->OnRemoveChildEvent(id);
    ASSERT_EQ(parent->children().size(), 1u);
    EXPECT_EQ(parent->children().front().get(), b.get());
    parent->OnClearChildsEvent();
    EXPECT_TRUE(parent->children().empty());
}

TEST(WindowNodeRMI, HandlersStoreWhatArrives)
{
    NodePtr node(new TreeNode());
    node->OnSetShowStateEvent(service::SHOW_SHAPE);
    hx::Point position { -3, 40 };
    node->OnMoveEvent(position);
    service::applicationsharing::ColorFilterUrpAdapter filter;
    filter.alphaOffset = 0x40;
    filter.redOffset = 7;
    node->OnSetColorFilterEvent(filter);
    node->OnSetSystemWindowStateEvent(service::IS_DIALOG, "dialog");
    hx::Region region(hx::Rect { 0, 0, 30, 20 });
    node->OnSetRegionEvent(region);
    region.AddRect(hx::Rect { 0, 0, 90, 90 });
    unsigned int colour = 0x112233;
    node->OnSetFillColorEvent(colour);
    service::WindowProperties const& p = node->m_properties;
    EXPECT_EQ(p.m_showState, service::SHOW_SHAPE);
    EXPECT_EQ(p.m_position, position);
    EXPECT_TRUE(p.m_colorFilter.equals(filter));
    EXPECT_EQ(p.mWindowState, service::IS_DIALOG);
    EXPECT_EQ(p.mWindowTitle, "dialog");
    EXPECT_EQ(p.m_windowRegion.GetRgnBox(), (hx::Rect { 0, 0, 30, 20 })) << "the region is copied";
    EXPECT_EQ(p.m_fillColor, 0x112233u);
}

TEST(WindowNodeRMI, ContentIsSharedReplacedAndCleared)
{
    NodePtr node(new TreeNode());
    SmartPtr<service::WindowContentRMI> first(new window_store_test::ListBmpContentRMI());
    SmartPtr<service::WindowContentRMI> second(new window_store_test::ListBmpContentRMI());
    node->OnSetContentEvent(first);
    EXPECT_EQ(node->m_properties.mWindowContent.get(), first.get());
    node->OnSetContentEvent(second);
    EXPECT_EQ(node->m_properties.mWindowContent.get(), second.get());
    node->OnClearContentEvent();
    EXPECT_FALSE(node->m_properties.mWindowContent);
}

TEST(WindowNodeRMI, EqualityLooksAtShapeLookAndChildrenOnly)
{
    using Change = void (*)(TreeNode&);
    struct Row {
        char const* name;
        Change change;
        bool equal;
    };
    std::vector<Row> const rows = {
        { "title", [](TreeNode& n) { n.m_properties.mWindowTitle = "other"; }, true },
        { "position",
            [](TreeNode& n) {
                n.m_properties.m_position = { 5, 5 };
            },
            true },
        { "z-level", [](TreeNode& n) { n.m_properties.mZLevel = 4; }, true },
        { "window id", [](TreeNode& n) { n.m_properties.mWindowId = 999; }, true },
        { "red offset", [](TreeNode& n) { n.m_properties.m_colorFilter.redOffset = 9; }, true },
        { "region",
            [](TreeNode& n) {
                n.m_properties.m_windowRegion.AddRect(hx::Rect { 0, 0, 2, 2 });
            },
            false },
        { "transparency", [](TreeNode& n) { n.m_properties.m_colorFilter.alphaOffset = 1; }, false },
        { "show state", [](TreeNode& n) { n.m_properties.m_showState = service::SHOW_CONTENT; }, false },
        { "fill colour", [](TreeNode& n) { n.m_properties.m_fillColor = 1; }, false },
        { "extra child", [](TreeNode& n) { add(n, nodeWith(50)); }, false },
        { "child fill colour", [](TreeNode& n) { n.children().front()->m_properties.m_fillColor = 8; }, false },
    };
    for (Row const& row : rows) {
        NodePtr a(new TreeNode());
        NodePtr b(new TreeNode());
        add(*a, nodeWith(1, 1));
        add(*b, nodeWith(1, 1));
        row.change(*b);
        EXPECT_EQ(a->equals(*b), row.equal) << row.name;
        EXPECT_EQ(b->equals(*a), row.equal) << row.name;
    }
}

TEST(WindowNodeRMI, EqualChildrenInAnotherOrderAreNotEqual)
{
    NodePtr a(new TreeNode());
    NodePtr b(new TreeNode());
    auto shaped = [](unsigned int id, int z, int width) {
        NodePtr node = nodeWith(id, z);
        node->m_properties.m_windowRegion.AddRect(hx::Rect { 0, 0, width, 1 });
        return node;
    };
    add(*a, shaped(1, 1, 10));
    add(*a, shaped(2, 2, 20));
    add(*b, shaped(1, 2, 10));
    add(*b, shaped(2, 1, 20));
    EXPECT_FALSE(a->equals(*b));
}

TEST(WindowNodeRMI, TextFormOfANewNodeAndItsChildren)
{
    NodePtr node(new TreeNode());
    std::ostringstream fresh;
    node->operator<<(fresh);
    EXPECT_NE(fresh.str().find("current show state: HIDDEN\n"), std::string::npos) << fresh.str();
    EXPECT_NE(fresh.str().find("has content: no\n"), std::string::npos) << fresh.str();
    EXPECT_NE(fresh.str().find("\n0 child windows.\n"), std::string::npos) << fresh.str();

    NodePtr child = nodeWith(2);
    child->m_properties.m_windowRegion.AddRect(hx::Rect { 0, 0, 10, 5 });
    child->m_properties.m_position = { 100, 200 };
    child->m_properties.m_fillColor = 0xabcdef;
    add(*node, child);
    std::ostringstream grown;
    node->operator<<(grown);
    std::string const text = grown.str();
    EXPECT_NE(text.find("1 child windows.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("layer: 0 =====> Window: 0x"), std::string::npos) << text;
    EXPECT_NE(text.find("fill color: 0xabcdef\n"), std::string::npos) << text;
    EXPECT_NE(text.find("window region: " + (hx::Rect { 100, 200, 110, 205 }).toString()), std::string::npos) << text;
}

TEST(WindowNodeRMI, MethodTableNamesPrioritiesAndProperties)
{
    sl::TypeInfo const* type = service::WindowNodeRMI<TreeStore>::getStaticTypeInfo();
    // The role suffix is stripped: "WindowNode" travels.
    EXPECT_STREQ(type->GetXmlName_c_str(), "WindowNode");
    struct Row {
        char const* name;
        sl::PriorityLevel priority;
    };
    std::vector<Row> const rows = {
        { "OnSetShowStateEvent", sl::PRIORITY_LEVEL_1 },
        { "OnMoveEvent", sl::PRIORITY_LEVEL_1 },
        { "OnSetColorFilterEvent", sl::PRIORITY_LEVEL_1 },
        { "OnSetSystemWindowStateEvent", sl::PRIORITY_LEVEL_1 },
        { "OnSetRegionEvent", sl::PRIORITY_LEVEL_1 },
        { "OnSetFillColorEvent", sl::PRIORITY_LEVEL_1 },
        { "OnSetZOrderEvent", sl::PRIORITY_LEVEL_1 },
        { "OnAddChildEvent", sl::PRIORITY_LEVEL_1 },
        { "OnAddChildsEvent", sl::PRIORITY_LEVEL_1 },
        { "OnRemoveChildEvent", sl::PRIORITY_LEVEL_5 },
        { "OnClearChildsEvent", sl::PRIORITY_LEVEL_5 },
        { "OnSetContentEvent", sl::PRIORITY_LEVEL_5 },
        { "OnClearContentEvent", sl::PRIORITY_LEVEL_5 },
    };
    for (Row const& row : rows) {
        sl::MethodInfo const* method = type->GetMethod(row.name);
        ASSERT_NE(method, nullptr) << row.name;
        EXPECT_EQ(method->mAttributes, sl::ALL_SUBSCRIBERS) << row.name;
        EXPECT_EQ(method->mTransportProperties->GetPriorityLevel(), row.priority) << row.name;
    }
    EXPECT_EQ(type->mPropertiesByName.count("m_properties"), 1u);
    EXPECT_EQ(type->mPropertiesByName.count("HIDDEN"), 1u);
}

TEST(WindowNodeRMI, PeerBuiltTreesStayFiniteAndAcyclic)
{
    hx::test::LogCapture capture;
    NodePtr root(new TreeNode());
    NodePtr placedElsewhere = nodeWith(1);
    NodePtr other(new TreeNode());
    add(*other, placedElsewhere);
    NodePtr withChildren = nodeWith(2);
    add(*withChildren, nodeWith(3));
    struct Row {
        char const* name;
        NodePtr child;
    };
    std::vector<Row> const rows = {
        { "empty", NodePtr() },
        { "itself", root },
        { "placed under another parent", placedElsewhere },
        { "bringing children of its own", withChildren },
    };
    for (Row const& row : rows) {
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            add(*root, row.child);
            std::list<NodePtr> list { row.child };
            root->OnAddChildsEvent(list);
        });
        EXPECT_TRUE(root->children().empty()) << row.name;
        EXPECT_NE(log.find("window node refused"), std::string::npos) << row.name << ": " << log;
    }
    EXPECT_EQ(idsOf(*other), (std::vector<unsigned int> { 1 }));
}

TEST(WindowNodeRMI, DepthAndChildCountAreBounded)
{
    NodePtr root(new TreeNode());
    NodePtr tip = root;
    for (int level = 1; level <= TreeNode::cMaxDepth; ++level) {
        NodePtr next = nodeWith(static_cast<unsigned int>(level));
        add(*tip, next);
        ASSERT_EQ(tip->children().size(), 1u) << level;
        EXPECT_EQ(next->depth(), level);
        tip = next;
    }
    add(*tip, nodeWith(1000));
    EXPECT_TRUE(tip->children().empty());

    NodePtr wide(new TreeNode());
    std::list<NodePtr> many;
    for (size_t i = 0; i <= TreeNode::cMaxChildren; ++i)
        many.push_back(nodeWith(static_cast<unsigned int>(i + 1)));
    wide->OnAddChildsEvent(many);
    EXPECT_EQ(wide->children().size(), TreeNode::cMaxChildren);
}

TEST(WindowNodeRMI, EmptyContentIsRefusedAndKeepsTheOldOne)
{
    NodePtr node(new TreeNode());
    SmartPtr<service::WindowContentRMI> content(new window_store_test::ListEmfContentRMI());
    node->OnSetContentEvent(content);
    SmartPtr<service::WindowContentRMI> empty;
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] { node->OnSetContentEvent(empty); });
    EXPECT_EQ(node->m_properties.mWindowContent.get(), content.get());
    EXPECT_NE(log.find("window node refused an empty content"), std::string::npos) << log;
}

} // namespace
} // namespace window_tree_test
