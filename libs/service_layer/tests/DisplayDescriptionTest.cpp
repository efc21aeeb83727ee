// The display list: bounding box, union, change events and text over given lists; with no Qt GUI
// application one empty rectangle, logged; and in a process of its own on Xvfb with two monitors
// of different heights set by xrandr, Qt's screens as the list, one event per change, and the
// single window covering their union.
#include "applicationsharing/DisplayDescription.h"
#include "applicationsharing/SingleWindow.h"
#include "applicationsharing/unix/DisplayDescriptionImpl.h"

#include "hx_test/LogCapture.h"
#include "hx_test/Processes.h"
#include "hx_test/TestSupport.h"
#include "hx_test/VirtualDisplay.h"

#include "delegate/CallBack.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using service::DisplayDescription;
using service::DisplayDescriptionImpl;

struct Changes : public hx::delegate::CallBack {
    explicit Changes(hx::delegate::signal0<void>& event)
    {
        // An empty thread pointer is passed, and the slot then runs within the call that fires the
        // event: the tests on given lists read the count straight after setDisplays, with no event
        // loop in between.
        event.connect(this, &Changes::changed, SmartPtr<hx::threading::ThreadInfo>());
    }
    // Disconnecting here keeps the event from calling a counter that no longer exists.
    ~Changes() override { disconnect_all(); }
    void changed() { ++count; }
    int count = 0;
};

// The rectangles are joined as areas, so gaps between them stay out of the result. An empty list
// gives an empty region.
hx::Region unionOf(std::vector<hx::Rect> const& rects)
{
    hx::Region all;
    for (hx::Rect const& rect : rects)
        all.AssignUnion(hx::Region(rect));
    return all;
}

TEST(DisplayDescriptionImpl, BoundingBoxAndUnionOfTheDisplays)
{
    struct Row {
        char const* name;
        std::vector<hx::Rect> displays;
        hx::Rect monitor;
    };
    // Rectangles are given as left, top, right, bottom, so { 1440, 0, 3360, 1080 } is 1920 wide.
    // The box takes the smallest left and top and the largest right and bottom: in the third row
    // -1024 and 0, then 800 and 1068. Displays above or left of the main one have negative
    // coordinates.
    Row const rows[] = {
        { "side by side", { { 0, 0, 1440, 900 }, { 1440, 0, 3360, 1080 } }, { 0, 0, 3360, 1080 } },
        { "one above the main one", { { 0, 0, 1920, 1080 }, { 0, -1080, 1920, 0 } }, { 0, -1080, 1920, 1080 } },
        { "left of the main one, lower", { { 0, 0, 800, 600 }, { -1024, 300, 0, 1068 } }, { -1024, 0, 800, 1068 } },
        { "none", {}, {} },
    };
    // One object serves all rows, so the last row also checks that an empty list replaces the
    // displays set before it.
    DisplayDescriptionImpl impl;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        impl.setDisplays(row.displays);
        EXPECT_EQ(impl.GetVirtualMonitor(), row.monitor);
        // The region starts out with an area of its own; if it were only added to, the 4 by 4
        // square would remain in the row without displays.
        hx::Region region(hx::Rect { 5, 5, 9, 9 });
        impl.GetVirtualDisplayRgn(region);
        EXPECT_TRUE(region.equals(unionOf(row.displays))) << "emptied first, then the union";
    }
}

TEST(DisplayDescriptionImpl, OnlyARealChangeFiresTheEvent)
{
    DisplayDescriptionImpl impl;
    Changes changes(impl.mMonitorSettingsChangedEvent);
    struct Step {
        char const* name;
        std::vector<hx::Rect> displays;
        int events;
    };
    // The event numbers are running totals, so a repeated number means the step fired nothing. {
    // 5, 5, 5, 9 } has no width and { 7, 0, 2, 1 } ends left of where it starts: both are empty,
    // and replacing one with the other is no change.
    Step const steps[] = {
        { "two displays", { { 0, 0, 1440, 900 }, { 1440, 0, 3360, 1080 } }, 1 },
        { "the same again", { { 0, 0, 1440, 900 }, { 1440, 0, 3360, 1080 } }, 1 },
        { "a new resolution", { { 0, 0, 1440, 900 }, { 1440, 0, 3000, 1000 } }, 2 },
        { "an empty display", { { 0, 0, 1440, 900 }, { 5, 5, 5, 9 } }, 3 },
        { "another empty one", { { 0, 0, 1440, 900 }, { 7, 0, 2, 1 } }, 3 },
        { "one display less", { { 0, 0, 1440, 900 } }, 4 },
        { "the order changed", { { 1440, 0, 3360, 1080 }, { 0, 0, 1440, 900 } }, 5 },
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(step.name);
        impl.setDisplays(step.displays);
        EXPECT_EQ(changes.count, step.events);
    }
    // The list is read under the object's own lock. Its order must be the one given last, not
    // sorted by position.
    std::lock_guard lock(impl);
    EXPECT_EQ(impl.displays(), (std::vector<hx::Rect> { { 1440, 0, 3360, 1080 }, { 0, 0, 1440, 900 } }));
}

TEST(DisplayDescriptionImpl, TextFormListsEveryDisplayWithAComma)
{
    // Rectangles are written with their own stream operator, so the test fixes only the brackets
    // and commas around them and not the format of a rectangle.
    auto const text = [](auto const& value) {
        std::ostringstream out;
        out << value;
        return out.str();
    };
    hx::Rect const main { 0, 0, 1440, 900 };
    hx::Rect const second { 1440, 0, 3360, 1080 };
    struct Row {
        char const* name;
        std::vector<hx::Rect> displays;
        std::string expected;
    };
    Row const rows[] = {
        { "none", {}, "Display Description: []" },
        { "one", { main }, "Display Description: [" + text(main) + ",]" },
        { "two, in their order", { second, main }, "Display Description: [" + text(second) + "," + text(main) + ",]" },
    };
    DisplayDescriptionImpl impl;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        impl.setDisplays(row.displays);
        EXPECT_EQ(text(impl), row.expected);
    }
}

// The test binaries make no Qt GUI application: there is no list to read.
TEST(DisplayDescription, WithoutAGuiApplicationOneEmptyDisplayIsLogged)
{
    hx::test::LogCapture capture;
    std::string const logged = hx::test::LogCapture::loggedBy([] {
        // The object is made inside the captured call, because the message is logged when it finds
        // no list to read.
        DisplayDescriptionImpl impl;
        std::lock_guard lock(impl);
        EXPECT_EQ(impl.displays(), std::vector<hx::Rect> { hx::Rect() });
    });
    EXPECT_NE(logged.find("No display list: no Qt GUI application"), std::string::npos) << logged;

    DisplayDescription const& description = *DisplayDescription::getSingleton();
    EXPECT_EQ(description.GetNumberDisplays(), 1u);
    // Index 5 lies past the only entry; the answer is an empty rectangle, not a failure.
    EXPECT_EQ(description.GetDisplayRect(5), hx::Rect());
    EXPECT_EQ(description.GetMainDisplayId(), 0u);
    EXPECT_EQ(description.GetDisplayHandle(1), 0u);
    std::ostringstream text;
    text << description;
    std::ostringstream rect;
    rect << hx::Rect();
    EXPECT_EQ(text.str(), "Display Description: [" + rect.str() + ",]") << "every display ends with a comma";
}

// Two monitors of different heights on a virtual X server, set as the user would.
TEST(DisplayDescription, FollowsTheMonitorsOfTheXServer)
{
    // The screen is just large enough for both monitors side by side: 1440 + 1920 = 3360 wide, and
    // 1080 high for the taller one.
    hx::test::VirtualDisplay server("3360x1080x24");
    ASSERT_FALSE(server.name().empty()) << "Xvfb did not start";
    // DISPLAY is set before the first xrandr call, since xrandr and the child process find the
    // server through it.
    hx::test::ScopedEnv display("DISPLAY", server.name().c_str());
    // The first monitor takes the screen's one output, so the output has no monitor of its own.
    for (char const* command : { "xrandr --setmonitor A 1440/380x900/240+0+0 screen",
             "xrandr --setmonitor B 1920/510x1080/290+1440+0 none" }) {
        hx::test::ToolResult const done = hx::test::runTool(hx::test::words(command), { .errorsToOut = true });
        ASSERT_EQ(done.status, 0) << command << ": " << done.out;
    }
    // The checks on the server run in a child process because they need a QGuiApplication, while
    // this process has to stay without one for the test of the empty list.
    hx::test::ToolResult const child = hx::test::runTool(
        hx::test::disabledTestCommand("DisplayDescription", "OnTheXServer", { "QT_QPA_PLATFORM=xcb" }),
        { .errorsToOut = true });
    EXPECT_EQ(child.status, 0) << child.out;
    // Exit status 0 alone is not enough: a run whose filter matches no test can end with it too.
    // The summary line proves that the one test really ran.
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
}

// Runs Qt's event loop until `done` or a minute has passed.
template <class Done> bool processEventsUntil(Done const& done)
{
    QElapsedTimer timer;
    timer.start();
    // processEvents returns as soon as nothing is pending, so this loop polls. The condition is
    // asked once more at the end, so a change delivered in the last round still counts; false
    // means the minute ran out.
    while (!done() && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// Whatever Qt still has to deliver about the last change: a round trip to the server brings its
// remaining notices, then a short quiet spell lets them through.
void drainScreenNotices()
{
    // A failure here leaves only this helper, and the calling test goes on to its own checks.
    ASSERT_EQ(hx::test::runTool(hx::test::words("xrandr --listmonitors")).status, 0);
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST(DisplayDescription, DISABLED_OnTheXServer)
{
    // Qt keeps referring to argc and argv for as long as the application exists, so they are
    // locals that outlive it, and the name is a writable array instead of a literal.
    int argc = 1;
    char name[] = "display-test";
    char* argv[] = { name, nullptr };
    // The application has to exist before the singleton is first asked for, or the description
    // would find no Qt screens.
    QGuiApplication application(argc, argv);
    DisplayDescription& description = *DisplayDescription::getSingleton();
    std::vector<hx::Rect> const monitors { { 0, 0, 1440, 900 }, { 1440, 0, 3360, 1080 } };
    ASSERT_EQ(description.GetNumberDisplays(), 2u);
    EXPECT_EQ(description.GetMainDisplay(), monitors[0]);
    EXPECT_EQ(description.GetDisplayRect(1), monitors[1]);
    EXPECT_EQ(description.GetVirtualMonitor(), (hx::Rect { 0, 0, 3360, 1080 }));
    hx::Region region;
    description.GetVirtualDisplayRgn(region);
    EXPECT_TRUE(region.equals(unionOf(monitors)));
    // The monitors are 900 and 1080 high, so the bounding box holds a strip of 1440 by 180 below
    // the first one that no monitor shows. Equal heights would make box and union the same and
    // this check meaningless.
    EXPECT_FALSE(region.equals(hx::Region(description.GetVirtualMonitor()))) << "the union, not the bounding box";

    service::SingleWindow window;
    EXPECT_TRUE(window.GetWindowRegion().equals(unionOf(monitors)));
    EXPECT_EQ(window.GetDisplayArea(), (hx::Rect { 0, 0, 3360, 1080 }));
    EXPECT_TRUE(window.IsVisible());

    // Connected only after the first list has been read, so the count starts at 0 and covers just
    // the changes made below.
    Changes changes(description.GetMonitorSettingsChangedEvent());
    struct Step {
        char const* command;
        std::vector<hx::Rect> displays;
    };
    Step const steps[] = {
        { "xrandr --delmonitor B", { { 0, 0, 1440, 900 } } },
        { "xrandr --setmonitor C 1280/340x1024/270+1440+0 none", { { 0, 0, 1440, 900 }, { 1440, 0, 2720, 1024 } } },
    };
    int expected = 0;
    for (Step const& step : steps) {
        SCOPED_TRACE(step.command);
        hx::test::ToolResult const changed = hx::test::runTool(hx::test::words(step.command), { .errorsToOut = true });
        ASSERT_EQ(changed.status, 0) << changed.out;
        ++expected;
        // The wait ends at the first event, then the remaining notices are drained, and only then
        // is the count compared exactly. Comparing straight after the wait would miss a second
        // event for the same change that arrives late.
        ASSERT_TRUE(processEventsUntil([&] { return changes.count >= expected; })) << "no event";
        drainScreenNotices();
        EXPECT_EQ(changes.count, expected) << "one event for one change";
        // An ASSERT, because the loop below uses the expected size as its bound for both lists.
        ASSERT_EQ(description.GetNumberDisplays(), step.displays.size());
        for (unsigned int i = 0; i < step.displays.size(); ++i)
            EXPECT_EQ(description.GetDisplayRect(i), step.displays[i]) << i;
    }
    // The singleton is let go while the application, a local of this test, still exists.
    DisplayDescription::releaseSingleton();
}

} // namespace
