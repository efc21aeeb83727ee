// The end screen on a desktop: the end splash page reaches the desktop's opener once, with the
// language and system parameters, when it is a web address, never otherwise; the close event
// follows once either way.
#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace application::test {
hx::test::UiSession& desktop();
} // namespace application::test

namespace {

using application::test::desktop;

class EndScreenScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_END_SCREEN_STAGE));
        ASSERT_TRUE(desktop().lend(mOpener.folder()));
        mStage = desktop().start({ HX_END_SCREEN_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready"));
        mStage->take();
    }
    // The stage's lines for the command, after a moment in which a late second event would show.
    std::vector<std::string> show(std::string const& url)
    {
        EXPECT_TRUE(mStage->send("show\t" + url));
        EXPECT_TRUE(mStage->awaitLine("shown"));
        hx::test::sleepMs(800);
        return mStage->take();
    }

    hx::test::RecordingXdgOpen mOpener;
    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(EndScreenScreen, AWebPageOpensOnceAndTheViewClosesOnce)
{
    std::vector<std::string> const lines = show("https://www.example.com/ende.html");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "closed view"), 1);
    EXPECT_TRUE(hx::test::eventually([&] { return !mOpener.calls().empty(); }, 10000));
    hx::test::sleepMs(500);
    ASSERT_EQ(mOpener.calls().size(), 1u);
    std::string const opened = mOpener.calls().front().back();
    EXPECT_EQ(opened.rfind("https://www.example.com:443/ende.html?langid=", 0), 0u) << opened;
    EXPECT_NE(opened.find("&bs=mac_osx"), std::string::npos) << opened;
}

TEST_F(EndScreenScreen, AFileAddressIsNotOpenedAndTheViewClosesAllTheSame)
{
    std::vector<std::string> const lines = show("file:///etc/passwd");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "closed view"), 1);
    hx::test::sleepMs(1000);
    EXPECT_TRUE(mOpener.calls().empty());
}

} // namespace
