// The customer module's way out on a desktop: the desktop's opener gets the end page of the newest
// session that ended before, nothing without one, and the machine moves on in both cases.
#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace client::test {
hx::test::UiSession& desktop();
} // namespace client::test

namespace {

using client::test::desktop;

class EndScreenStateScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_END_SCREEN_STATE_STAGE));
        ASSERT_TRUE(desktop().lend(mOpener.folder()));
        mStage = desktop().start({ HX_END_SCREEN_STATE_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready"));
        mStage->take();
    }
    void sessionEnded(std::string const& endPage)
    {
        ASSERT_TRUE(mStage->send("session\t" + endPage));
        ASSERT_TRUE(mStage->awaitLine("ended"));
    }

    hx::test::RecordingXdgOpen mOpener;
    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(EndScreenStateScreen, TheNewestSessionsEndPageOpensAndTheMachineMovesOn)
{
    sessionEnded("https://end.example/first");
    sessionEnded("https://end.example/second");
    ASSERT_TRUE(mStage->send("quit"));
    ASSERT_TRUE(mStage->awaitLine("left to stop_RKF_Service"));
    ASSERT_TRUE(hx::test::eventually([&] { return !mOpener.calls().empty(); }, 10000));
    hx::test::sleepMs(500);
    ASSERT_EQ(mOpener.calls().size(), 1u);
    std::string const opened = mOpener.calls().front().back();
    EXPECT_EQ(opened.rfind("https://end.example:443/second?langid=", 0), 0u) << opened;
}

TEST_F(EndScreenStateScreen, WithoutAnEndedSessionNothingOpensAndTheMachineMovesOnAllTheSame)
{
    ASSERT_TRUE(mStage->send("quit"));
    ASSERT_TRUE(mStage->awaitLine("left to stop_RKF_Service"));
    hx::test::sleepMs(1000);
    EXPECT_TRUE(mOpener.calls().empty());
}

} // namespace
