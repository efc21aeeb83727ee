// The summaries kept from earlier runs as a person meets them at start: one window each, shown in
// the keeper's order (the window manager's list, each window told by the heading AT-SPI reads
// inside it), while the machine goes on; none for a process without a person.
#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace client::test {
hx::test::UiSession& desktop();
} // namespace client::test

namespace {

using client::test::desktop;

constexpr char cSummaryTitle[] = "tavolux 15.0 Riduve-Rozav";

// A window as `wmctrl -lG` lists it, in the window manager's order.
struct ListedWindow {
    std::string id;
    int x = 0;
    int width = 0;
    std::string title;
};

class KeptSummariesScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_KEPT_SUMMARIES_STAGE));
        mStage = desktop().start({ HX_KEPT_SUMMARIES_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the stage did not start";
        mStage->take();
    }
    void TearDown() override
    {
        mStage.reset();
        EXPECT_TRUE(hx::test::eventually([] { return summaryWindows().empty(); }, 10000));
    }
    void keep(int day)
    {
        ASSERT_TRUE(mStage->send("keep\t" + std::to_string(day)));
        ASSERT_TRUE(mStage->awaitLine("kept"));
    }
    // The headings of the kept summaries in the keeper's order.
    std::vector<std::string> keepersOrder()
    {
        mStage->take();
        EXPECT_TRUE(mStage->send("order"));
        std::vector<std::string> order;
        hx::test::eventually([&] {
            for (std::string const& line : mStage->take())
                if (line.rfind("order", 0) == 0) {
                    std::istringstream fields(line);
                    std::string field;
                    std::getline(fields, field, '\t');
                    while (std::getline(fields, field, '\t'))
                        order.push_back(field);
                    return true;
                }
            return false;
        });
        return order;
    }
    static std::vector<ListedWindow> summaryWindows()
    {
        std::vector<ListedWindow> found;
        std::istringstream lines(desktop().run({ "wmctrl", "-lG" }).out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            ListedWindow window;
            std::string desk, host;
            int y = 0, height = 0;
            fields >> window.id >> desk >> window.x >> y >> window.width >> height >> host;
            std::getline(fields >> std::ws, window.title);
            if (window.title == cSummaryTitle)
                found.push_back(window);
        }
        return found;
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(KeptSummariesScreen, ThreeKeptSummariesOpenThreeWindowsInTheKeepersOrder)
{
    keep(5);
    keep(2);
    keep(9);
    std::vector<std::string> const order = keepersOrder();
    ASSERT_EQ(order.size(), 3u);
    ASSERT_TRUE(mStage->send("enter\t5"));
    ASSERT_TRUE(mStage->awaitLine("left to start screen"));

    std::vector<ListedWindow> windows;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            windows = summaryWindows();
            return windows.size() == 3;
        },
        15000))
        << windows.size();
    // The windows open where the toolkit centres them, one above the other: each is moved to a
    // column of its own, in the window manager's order, and told by the heading AT-SPI reads there.
    for (size_t i = 0; i < windows.size(); ++i) {
        int const column = 20 + int(i) * 400;
        ASSERT_EQ(desktop()
                      .run({ "wmctrl", "-i", "-r", windows[i].id, "-e", "0," + std::to_string(column) + ",100,-1,-1" })
                      .status,
            0);
        windows[i].x = column;
    }
    std::vector<std::string> shown;
    hx::test::eventually(
        [&] {
            shown.assign(windows.size(), "");
            for (hx::test::AccessibleItem const& item : desktop().accessible("kept_summaries_stage"))
                if (item.showing && item.role == "label" && item.name.rfind("Zusammenfassung vom", 0) == 0)
                    for (size_t i = 0; i < windows.size(); ++i)
                        if (item.x >= windows[i].x - 20 && item.x < windows[i].x + windows[i].width)
                            shown[i] = item.name;
            return shown == order;
        },
        15000);
    EXPECT_EQ(shown, order);
}

TEST_F(KeptSummariesScreen, AProcessWithoutAPersonOpensNone)
{
    keep(3);
    keep(4);
    ASSERT_TRUE(mStage->send("enter\t3"));
    ASSERT_TRUE(mStage->awaitLine("left to start screen"));
    hx::test::sleepMs(1500);
    EXPECT_TRUE(summaryWindows().empty());
}

} // namespace
