// The customer module's start screen and session end as the test user's desktop shows them: the
// main window in front (the active window, on top of the stacking order) or none of ours visible,
// by how the start screen was entered; a new window on each entry at the old one's place; closing
// hiding it; and the summary window of an ended session, its abstract kept with the start-once
// entry until the person closes it.
#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using client::test::desktop;

constexpr char cStatesTitle[] = "tavolux 15.0 Riduve-Rozav";

class CustomerStatesScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CUSTOMER_STATES_STAGE));
        mStage = desktop().start({ HX_CUSTOMER_STATES_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the stage did not start";
        mStage->take();
        mOnceEntry = onceEntry();
        ASSERT_FALSE(mOnceEntry.empty());
        std::filesystem::remove(mOnceEntry);
    }
    void TearDown() override
    {
        mStage.reset();
        if (!mOnceEntry.empty())
            std::filesystem::remove(mOnceEntry);
    }

    // Runs the command and returns what the stage wrote before "done".
    std::vector<std::string> perform(std::string const& command)
    {
        EXPECT_TRUE(mStage->send(command));
        EXPECT_TRUE(mStage->awaitLine("done")) << command;
        return mStage->take();
    }
    // The windows of the stage that are mapped now, as xdotool finds them.
    std::vector<std::string> visibleWindows() const
    {
        return lines(
            desktop().run({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(mStage->pid()) }).out);
    }
    // Its one visible window, once there is exactly one; empty when that does not come.
    std::string theVisibleWindow() const
    {
        std::string found;
        hx::test::eventually(
            [&] {
                std::vector<std::string> const shown = visibleWindows();
                found = shown.size() == 1 ? shown.front() : std::string();
                return !found.empty();
            },
            10000);
        return found;
    }
    // None of its windows stays visible.
    bool noneVisible() const
    {
        return hx::test::eventually([&] { return visibleWindows().empty(); }, 10000);
    }
    // In front: the active window and the top of the window manager's stacking order.
    static bool inFront(std::string const& window)
    {
        return hx::test::eventually(
            [&] {
                std::vector<std::string> const active = lines(desktop().run({ "xdotool", "getactivewindow" }).out);
                return !active.empty() && active.front() == window && topOfStacking() == window;
            },
            10000);
    }
    // The last window of _NET_CLIENT_LIST_STACKING, in decimal as xdotool names it.
    static std::string topOfStacking()
    {
        std::string const out = desktop().run({ "xprop", "-root", "_NET_CLIENT_LIST_STACKING" }).out;
        size_t const last = out.rfind("0x");
        if (last == std::string::npos)
            return {};
        return std::to_string(std::stoul(out.substr(last), nullptr, 16));
    }
    static std::map<std::string, std::string> geometryOf(std::string const& window)
    {
        std::map<std::string, std::string> values;
        for (std::string const& line :
            lines(desktop().run({ "xdotool", "getwindowgeometry", "--shell", window }).out)) {
            size_t const equals = line.find('=');
            if (equals != std::string::npos && line.substr(0, equals) != "WINDOW")
                values[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return values;
    }
    static std::vector<std::string> lines(std::string const& text)
    {
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                found.push_back(line);
        return found;
    }
    // The stage's start-once autostart entry.
    std::filesystem::path onceEntry()
    {
        for (std::string const& line : perform("entry"))
            if (line.rfind("entry ", 0) == 0)
                return line.substr(6);
        return {};
    }
    static bool has(std::vector<std::string> const& all, std::string const& one)
    {
        return std::find(all.begin(), all.end(), one) != all.end();
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
    std::filesystem::path mOnceEntry;
};

TEST_F(CustomerStatesScreen, TheFirstStartWithAnAutostartEntryShowsNoWindowOfOurs)
{
    perform("autostart");
    std::vector<std::string> const said = perform("post\t1012");
    EXPECT_TRUE(has(said, "posted 1019")) << ::testing::PrintToString(said);
    hx::test::sleepMs(500);
    EXPECT_TRUE(noneVisible()) << ::testing::PrintToString(visibleWindows());

    // A restore brings a new window to the front all the same.
    perform("post\t1001");
    perform("post\t1018");
    std::string const window = theVisibleWindow();
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(inFront(window)) << "active " << desktop().run({ "xdotool", "getactivewindow" }).out;
}

TEST_F(CustomerStatesScreen, FrontOrBackgroundByTheEntryAndEachEntryANewWindowInTheOldPlace)
{
    std::vector<std::string> const first = perform("post\t1012");
    EXPECT_TRUE(has(first, "posted 1018")) << ::testing::PrintToString(first);
    std::string const window = theVisibleWindow();
    ASSERT_FALSE(window.empty()) << "without an autostart entry the window shows";
    EXPECT_TRUE(inFront(window));
    ASSERT_EQ(desktop().run({ "xdotool", "windowmove", "--sync", window, "211", "157" }).status, 0);
    hx::test::sleepMs(300);
    std::map<std::string, std::string> const placed = geometryOf(window);

    perform("post\t1001");
    EXPECT_TRUE(noneVisible()) << "closing hides the window";

    // Declining to quit: a later entry stays in the background.
    std::vector<std::string> const declined = perform("post\t1009");
    EXPECT_TRUE(has(declined, "posted 1019")) << ::testing::PrintToString(declined);
    hx::test::sleepMs(500);
    EXPECT_TRUE(noneVisible());

    // Cancelling: in front again, a new window where the old one was.
    perform("post\t1001");
    perform("post\t1015");
    std::string const again = theVisibleWindow();
    ASSERT_FALSE(again.empty());
    EXPECT_NE(again, window) << "each entry makes a new window";
    EXPECT_TRUE(inFront(again));
    std::map<std::string, std::string> const now = geometryOf(again);
    EXPECT_EQ(now.at("X"), placed.at("X"));
    EXPECT_EQ(now.at("Y"), placed.at("Y"));
    EXPECT_EQ(now.at("WIDTH"), placed.at("WIDTH"));
}

TEST_F(CustomerStatesScreen, AnEndedSessionShowsItsSummaryUntilThePersonClosesIt)
{
    perform("post\t1018");
    perform("post\t1016");
    std::vector<std::string> const ended = perform("end");
    EXPECT_TRUE(has(ended, "posted 1012")) << ::testing::PrintToString(ended);
    std::string summary;
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            summary = desktop().windowId(cStatesTitle);
            return !summary.empty();
        },
        10000))
        << ::testing::PrintToString(desktop().windowTitles());
    EXPECT_EQ(theVisibleWindow(), std::to_string(std::stoul(summary, nullptr, 16)))
        << "after a session the start screen stays in the background: only the summary shows";
    EXPECT_TRUE(std::filesystem::exists(mOnceEntry));
    EXPECT_TRUE(has(perform("kept"), "kept 1"));

    ASSERT_EQ(desktop().run({ "wmctrl", "-i", "-c", summary }).status, 0);
    ASSERT_TRUE(mStage->awaitLine("posted 1017"));
    EXPECT_TRUE(hx::test::eventually([] { return desktop().windowId(cStatesTitle).empty(); }, 10000));
    EXPECT_TRUE(has(perform("kept"), "kept 0"));
    EXPECT_FALSE(std::filesystem::exists(mOnceEntry));
}

} // namespace
