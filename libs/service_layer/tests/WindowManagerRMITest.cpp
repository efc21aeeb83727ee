// The replicated window manager: which desktop is active after adds, selections and removals,
// monitors and view region with the changed-view signal, the comparison and its blind spots, the
// stream-source face, and what a peer may not store (empty roots, endless desktop names).
#include "WindowTreeTestClasses.h"

#include "hx_test/LogCapture.h"

#include "presentation/ArgCoder.h"
#include "presentation/TransportProperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace window_tree_test {
namespace {

using Manager = SmartPtr<TreeManager>;
std::string const cNone = service::WindowManagerRMI<TreeStore>::cInvalidDesktop;

void addDesktop(
    TreeManager& manager, std::string const& name, SmartPtr<TreeNode> root = SmartPtr<TreeNode>(new TreeNode()))
{
    bool autoBackground = false;
    unsigned int colour = 0x101010;
    manager.OnAddDesktopEvent(name, root, autoBackground, colour);
}

struct ChangedViewCounter : hx::delegate::CallBack {
    void onChanged() { ++count; }
    int count = 0;
};

TEST(WindowManagerRMI, ActiveDesktopAfterEachStep)
{
    using Step = void (*)(TreeManager&);
    struct Row {
        char const* name;
        std::vector<Step> steps;
        std::string active;
    };
    auto abc = [](TreeManager& m) {
        for (char const* name : { "A", "B", "C" })
            addDesktop(m, name);
    };
    std::vector<Row> const rows = {
        { "new manager", {}, cNone },
        { "adding selects nothing", { abc }, cNone },
        { "select", { abc, [](TreeManager& m) { m.OnSelectDesktopEvent("B"); } }, "B" },
        { "removing another desktop moves to the first",
            { abc, [](TreeManager& m) { m.OnSelectDesktopEvent("C"); },
                [](TreeManager& m) { m.OnRemoveDesktopEvent("B"); } },
            "A" },
        { "removing the active one",
            { abc, [](TreeManager& m) { m.OnSelectDesktopEvent("A"); },
                [](TreeManager& m) { m.OnRemoveDesktopEvent("A"); } },
            "B" },
        { "removing an unknown name changes nothing",
            { abc, [](TreeManager& m) { m.OnSelectDesktopEvent("C"); },
                [](TreeManager& m) { m.OnRemoveDesktopEvent("X"); } },
            "C" },
        { "removing the last",
            { [](TreeManager& m) { addDesktop(m, "only"); }, [](TreeManager& m) { m.OnSelectDesktopEvent("only"); },
                [](TreeManager& m) { m.OnRemoveDesktopEvent("only"); } },
            cNone },
        { "byte order of names",
            { [](TreeManager& m) {
                 for (char const* name : { "b", "B", "ab", "a" })
                     addDesktop(m, name);
             },
                [](TreeManager& m) { m.OnRemoveDesktopEvent("b"); } },
            "B" },
        { "selecting none with no desktops", { [](TreeManager& m) { m.OnSelectDesktopEvent(cNone); } }, cNone },
    };
    for (Row const& row : rows) {
        Manager manager(new TreeManager());
        for (Step step : row.steps)
            step(*manager);
        EXPECT_EQ(manager->activeDesktop(), row.active) << row.name;
    }
}

TEST(WindowManagerRMI, SelectingAnUnknownDesktopLogsAndKeepsTheSelection)
{
    Manager manager(new TreeManager());
    addDesktop(*manager, "A");
    manager->OnSelectDesktopEvent("A");
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] { manager->OnSelectDesktopEvent("never"); });
    EXPECT_NE(log.find("OnSelectDesktopEvent failed for 'never'"), std::string::npos) << log;
    EXPECT_EQ(manager->activeDesktop(), "A");
}

TEST(WindowManagerRMI, AddingAKnownNameReplacesItsEntry)
{
    Manager manager(new TreeManager());
    addDesktop(*manager, "A");
    SmartPtr<TreeNode> root(new TreeNode());
    bool autoBackground = true;
    unsigned int colour = 0xff00;
    manager->OnAddDesktopEvent("A", root, autoBackground, colour);
    ASSERT_EQ(manager->desktops().size(), 1u);
    auto const& desktop = manager->desktops().at("A");
    EXPECT_EQ(desktop.mRootWindow.get(), root.get());
    EXPECT_TRUE(desktop.mAutoBackground);
    EXPECT_EQ(desktop.mBackgroundColor, 0xff00u);
}

TEST(WindowManagerRMI, MonitorsAndViewRegionAlwaysSignalButStoreOnlyChanges)
{
    Manager manager(new TreeManager());
    ChangedViewCounter counter;
    manager->getChangedViewEvent().connect(&counter, &ChangedViewCounter::onChanged);
    std::vector<hx::Rect> monitors { { 0, 0, 1920, 1080 }, { 5, 5, 5, 9 } };
    manager->onChangeResolutionEvent(monitors);
    std::vector<hx::Rect> same = monitors;
    manager->onChangeResolutionEvent(same);
    // Another empty rectangle is the same monitor: the stored one keeps its corners.
    std::vector<hx::Rect> otherEmpty { { 0, 0, 1920, 1080 }, { 7, 1, 2, 1 } };
    manager->onChangeResolutionEvent(otherEmpty);
    EXPECT_EQ(manager->getMonitorList(), monitors);
    std::vector<hx::Rect> moved { { 0, 0, 1280, 1024 } };
    manager->onChangeResolutionEvent(moved);
    EXPECT_EQ(manager->getMonitorList(), moved);

    hx::Region view(hx::Rect { 0, 0, 800, 600 });
    manager->onChangeViewRegion(view);
    manager->onChangeViewRegion(view);
    EXPECT_TRUE(manager->getVisibleMonitorRegion().equals(view));
    EXPECT_TRUE(manager->getViewRegion().equals(view));
    EXPECT_EQ(counter.count, 6);
    counter.disconnect_all();
}

TEST(WindowManagerRMI, EqualityIgnoresMonitorsViewLockAndColours)
{
    auto build = [](Manager const& m, unsigned int colour, int width) {
        SmartPtr<TreeNode> root(new TreeNode());
        root->m_properties.m_windowRegion.AddRect(hx::Rect { 0, 0, width, 10 });
        bool autoBackground = colour != 0;
        m->OnAddDesktopEvent("main", root, autoBackground, colour);
        m->OnSelectDesktopEvent("main");
    };
    Manager a(new TreeManager());
    Manager b(new TreeManager());
    build(a, 0, 100);
    build(b, 0xffffff, 100);
    std::vector<hx::Rect> monitors { { 0, 0, 10, 10 } };
    b->onChangeResolutionEvent(monitors);
    bool locked = true;
    b->OnLockOutputEvent(locked);
    EXPECT_TRUE(a->equals(*b));
    std::string why;
    EXPECT_FALSE(sameManager(*a, *b, why));

    Manager c(new TreeManager());
    build(c, 0, 101);
    EXPECT_FALSE(a->equals(*c)) << "root windows differ";
    Manager d(new TreeManager());
    build(d, 0, 100);
    d->OnSelectDesktopEvent(cNone);
    EXPECT_FALSE(a->equals(*d)) << "active desktops differ";
    SmartPtr<window_store_test::ViewedDesktop> other(new window_store_test::ViewedDesktop());
    EXPECT_FALSE(a->equals(*other));
}

TEST(WindowManagerRMI, RemoveDesktopsAndHomeConnectionRunTheWholeChain)
{
    Manager manager(new TreeManager());
    for (char const* name : { "z", "m", "a" })
        addDesktop(*manager, name);
    manager->OnSelectDesktopEvent("m");
    manager->onObjectHomeConnected();
    EXPECT_EQ(manager->mRemoved, (std::vector<std::string> { "a", "m", "z" }));
    EXPECT_TRUE(manager->desktops().empty());
    EXPECT_EQ(manager->activeDesktop(), cNone);
}

TEST(WindowManagerRMI, StreamSourceFaceOnlyWithRecording)
{
    Manager manager(new TreeManager());
    service::recording::RecordingStreamSourceLCI* face = manager.get();
    manager->getRecordingStreamSourceLCI(&face);
    EXPECT_EQ(face, nullptr);
    manager->mRecords = true;
    manager->getRecordingStreamSourceLCI(&face);
    EXPECT_EQ(face, static_cast<service::recording::RecordingStreamSourceLCI*>(manager.get()));
}

TEST(WindowManagerRMI, PeerMayNotStoreEmptyRootsOrEndlessDesktops)
{
    Manager manager(new TreeManager());
    hx::test::LogCapture capture;
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        addDesktop(*manager, "empty", SmartPtr<TreeNode>());
        addDesktop(*manager, cNone);
    });
    EXPECT_TRUE(manager->desktops().empty());
    EXPECT_NE(log.find("OnAddDesktopEvent refused for 'empty'"), std::string::npos) << log;
    for (size_t i = 0; i < TreeManager::cMaxDesktops; ++i)
        addDesktop(*manager, std::string(1, 'd').append(std::to_string(i)));
    addDesktop(*manager, "one too many");
    EXPECT_EQ(manager->desktops().size(), TreeManager::cMaxDesktops);
    EXPECT_EQ(manager->desktops().count("one too many"), 0u);
    SmartPtr<TreeNode> root(new TreeNode());
    addDesktop(*manager, "d0", root);
    EXPECT_EQ(manager->desktops().at("d0").mRootWindow.get(), root.get()) << "a known name is still replaced";
}

TEST(WindowManagerRMI, MethodTable)
{
    sl::TypeInfo const* type = TreeManager::getStaticTypeInfo();
    struct Row {
        char const* name;
        int modifier;
        sl::PriorityLevel priority;
    };
    std::vector<Row> const rows = {
        { "OnSelectDesktopEvent", sl::ALL_SUBSCRIBERS, sl::PRIORITY_LEVEL_1 },
        { "OnAddDesktopEvent", sl::ALL_SUBSCRIBERS, sl::PRIORITY_LEVEL_1 },
        { "OnRemoveDesktopEvent", sl::ALL_SUBSCRIBERS, sl::PRIORITY_LEVEL_5 },
        { "OnLockOutputEvent", sl::ALL_SUBSCRIBERS, sl::PRIORITY_LEVEL_1 },
        { "onChangeResolutionEvent", sl::ALL_SUBSCRIBERS, sl::PRIORITY_LEVEL_1 },
        { "onChangeViewRegion", sl::ALL_SUBSCRIBERS, sl::PRIORITY_LEVEL_1 },
        { "getRecordingStreamSourceLCI", sl::PRIVATE, sl::PRIORITY_LEVEL_0 },
    };
    for (Row const& row : rows) {
        sl::MethodInfo const* method = type->GetMethod(row.name);
        ASSERT_NE(method, nullptr) << row.name;
        EXPECT_EQ(method->mAttributes, row.modifier) << row.name;
        EXPECT_EQ(method->mTransportProperties->GetPriorityLevel(), row.priority) << row.name;
    }
    sl::TypeInfo const* rmi = service::WindowManagerRMI<TreeStore>::getStaticTypeInfo();
    EXPECT_EQ(rmi->mPropertiesByName.count("mPhysicallyMonitors"), 1u);
    EXPECT_EQ(rmi->mPropertiesByName.count("mViewRegion"), 1u);
}

} // namespace
} // namespace window_tree_test
