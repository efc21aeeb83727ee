// The program's windows on a low screen: 1093x614, what a laptop's 1366x768 at 125 % gives a
// program. The toolkit centres a window before the window manager has framed it; each window must
// still open with its whole frame, title bar first, on the screen, where a person can move and
// close it.
#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char cMainTitle[] = "tavolux 15.0 Riduve-Rozav";

class LowScreen : public ::testing::Test {
protected:
    void SetUp() override { HX_UI_READY(mDesktop.problem()); }

    // Every window of the session's programs inside the screen within 5 s of `title` showing.
    void expectFramesOnTheScreen(std::string const& title)
    {
        ASSERT_FALSE(mDesktop.awaitWindowId(title, 30000).empty()) << title;
        std::vector<std::string> outside;
        EXPECT_TRUE(hx::test::eventually([&] { return (outside = mDesktop.unfitTexts()).empty(); }, 5000))
            << ::testing::PrintToString(outside);
    }

    hx::test::UiSession mDesktop { "1093x614x24" };
};

TEST_F(LowScreen, TheMainWindowOpensWithItsTitleBarOnTheScreen)
{
    HX_UI_READY(mDesktop.reachable(HX_CLIENT_PROGRAM));
    std::unique_ptr<hx::test::UiProgram> const client
        = mDesktop.start({ HX_CLIENT_PROGRAM, "--gateway", "127.0.0.1" }, hx::test::Ending::OnTerm);
    ASSERT_NE(client, nullptr);
    expectFramesOnTheScreen(cMainTitle);
}

TEST_F(LowScreen, AKeptSummaryOpensWithItsTitleBarOnTheScreen)
{
    HX_UI_READY(mDesktop.reachable(HX_KEPT_SUMMARIES_STAGE));
    std::unique_ptr<hx::test::UiProgram> const stage = mDesktop.start({ HX_KEPT_SUMMARIES_STAGE });
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->awaitLine("ready")) << "the stage did not start";
    ASSERT_TRUE(stage->send("keep\t4"));
    ASSERT_TRUE(stage->awaitLine("kept"));
    ASSERT_TRUE(stage->send("enter\t5"));
    ASSERT_TRUE(stage->awaitLine("left to start screen"));
    expectFramesOnTheScreen(cMainTitle);
}

} // namespace
