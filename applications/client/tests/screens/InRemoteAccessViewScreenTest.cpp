// The in-session page as a person reads it: the supporter row and the tabs through AT-SPI, the
// picture against its golden, the unread badge, the page dimmed while the supporter's main life
// sign is 8 and as before once it is another value, and file transfer that cannot write its files
// told once in a dialog.
#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using client::test::desktop;

constexpr char cPageTitle[] = "Sitzung";

// The mean brightness of the page's picture below its supporter row, as ImageMagick computes it.
double pageBrightness(std::filesystem::path const& png)
{
    hx::test::ToolResult const mean = hx::test::runTool(
        { "convert", png.string(), "-crop", "340x400+0+74", "+repage", "-format", "%[fx:mean]", "info:" });
    return mean.status == 0 ? std::stod(mean.out) : -1;
}

class InSessionScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_IN_SESSION_STAGE));
        mStage = desktop().start({ HX_IN_SESSION_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the stage did not start";
        mStage->take();
    }
    void TearDown() override
    {
        mStage.reset();
        EXPECT_TRUE(hx::test::eventually([] { return desktop().windowId(cPageTitle).empty(); }, 10000));
    }
    void perform(std::string const& command, std::string const& answer)
    {
        ASSERT_TRUE(mStage->send(command));
        ASSERT_TRUE(mStage->awaitLine(answer));
        mStage->take();
    }
    // "role:name" of what AT-SPI shows of the page, once the supporter's name is there.
    static std::vector<std::string> shownItems(std::string const& name)
    {
        std::vector<std::string> seen;
        hx::test::eventually(
            [&] {
                seen.clear();
                for (hx::test::AccessibleItem const& item : desktop().accessible("in_session_stage"))
                    if (item.showing && (item.role == "push button" || item.role == "label") && !item.name.empty())
                        seen.push_back(item.role + ":" + item.name);
                return std::find(seen.begin(), seen.end(), "label:" + name) != seen.end();
            },
            15000);
        return seen;
    }
    static bool has(std::vector<std::string> const& items, std::string const& item)
    {
        return std::find(items.begin(), items.end(), item) != items.end();
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(InSessionScreen, TheSupporterRowAndTabsReadAsShown)
{
    perform("open\tErika Mustermann\t+49 30 1234", "shown");
    std::vector<std::string> const seen = shownItems("Erika Mustermann");
    std::string const all = ::testing::PrintToString(seen);
    EXPECT_TRUE(has(seen, "label:Ihr Supporter:")) << all;
    EXPECT_TRUE(has(seen, "label:Tel.:")) << all;
    EXPECT_TRUE(has(seen, "label:+49 30 1234")) << all;
    EXPECT_TRUE(has(seen, "push button:Chat")) << all;
    EXPECT_TRUE(has(seen, "push button:Verlauf")) << all;
    EXPECT_FALSE(std::any_of(
        seen.begin(), seen.end(), [](std::string const& item) { return item.rfind("label:Dauer", 0) == 0; }))
        << "no duration without remote access: " << all;
    std::string const id = desktop().awaitWindowId(cPageTitle);
    ASSERT_FALSE(id.empty());
    hx::test::expectWindowAsGolden(
        desktop(), id, std::filesystem::path(HX_TEST_SOURCE_DIR) / "golden", "in_session_page");
}

TEST_F(InSessionScreen, WithoutAPhoneTheTelRowIsNotShown)
{
    perform("open\tErika Mustermann\t", "shown");
    std::vector<std::string> const seen = shownItems("Erika Mustermann");
    EXPECT_FALSE(has(seen, "label:Tel.:")) << ::testing::PrintToString(seen);
}

TEST_F(InSessionScreen, TheGoneSupporterDimsThePageAndAnotherLifeSignRestoresIt)
{
    perform("open\tErika Mustermann\t", "shown");
    shownItems("Erika Mustermann");
    std::string id;
    ASSERT_TRUE(hx::test::eventually([&] { return !(id = desktop().windowId(cPageTitle)).empty(); }, 10000));
    hx::test::TempDir pictures;
    ASSERT_TRUE(hx::test::settledShot(desktop(), id, pictures.path() / "before.png"));
    perform("lifesign\t8", "lifesign 8");
    ASSERT_TRUE(hx::test::settledShot(desktop(), id, pictures.path() / "dimmed.png"));
    perform("lifesign\t1", "lifesign 1");
    ASSERT_TRUE(hx::test::settledShot(desktop(), id, pictures.path() / "after.png"));
    double const before = pageBrightness(pictures.path() / "before.png");
    EXPECT_GT(before, 0);
    EXPECT_LT(pageBrightness(pictures.path() / "dimmed.png"), before);
    EXPECT_EQ(hx::test::picturesDiffer(pictures.path() / "before.png", pictures.path() / "after.png"), 0);
}

TEST_F(InSessionScreen, AnUnreadPostingBadgesTheChatTabUntilTheCountIsZero)
{
    perform("open\tErika Mustermann\t", "shown");
    shownItems("Erika Mustermann");
    std::string id;
    ASSERT_TRUE(hx::test::eventually([&] { return !(id = desktop().windowId(cPageTitle)).empty(); }, 10000));
    hx::test::TempDir pictures;
    desktop().parkPointer();
    ASSERT_TRUE(hx::test::settledShot(desktop(), id, pictures.path() / "before.png"));
    perform("unread\t1", "unread 1");
    ASSERT_TRUE(hx::test::settledShot(desktop(), id, pictures.path() / "badge.png"));
    perform("unread\t0", "unread 0");
    ASSERT_TRUE(hx::test::settledShot(desktop(), id, pictures.path() / "after.png"));
    EXPECT_GT(hx::test::picturesDiffer(pictures.path() / "before.png", pictures.path() / "badge.png"), 0);
    EXPECT_EQ(hx::test::picturesDiffer(pictures.path() / "before.png", pictures.path() / "after.png"), 0);
}

// The person reads why file transfer does not start, once: the same cause again shows nothing
// more, and the dialog goes with its button.
TEST_F(InSessionScreen, FileTransferThatCannotWriteItsFilesIsToldOnce)
{
    constexpr char cTitle[] = "Dateiübertragung";
    perform("open\tErika Mustermann\t", "shown");
    shownItems("Erika Mustermann");
    perform("unwritable\t100503", "unwritable 100503");
    std::string const told = "Die Dateiübertragung kann nicht gestartet werden: Eine Datei, die sie braucht, kann "
                             "nicht geschrieben werden. Bitte wenden Sie sich mit dem Fehlercode '100503' an den "
                             "tavolux Support.";
    std::vector<hx::test::AccessibleItem> const items = hx::test::dialogItems(desktop(), "in_session_stage", cTitle,
        [&](auto const& shown) { return hx::test::itemNamedOrDescribed(shown, "label", told).width > 0; });
    EXPECT_GT(hx::test::itemNamedOrDescribed(items, "label", told).width, 0)
        << ::testing::PrintToString(desktop().windowTitles());
    hx::test::AccessibleItem const ok = hx::test::itemNamedOrDescribed(items, "push button", "OK");
    ASSERT_GT(ok.width, 0) << "no OK button";

    perform("unwritable\t100503", "unwritable 100503");
    ASSERT_TRUE(desktop().click(ok));
    EXPECT_TRUE(hx::test::eventually([&] { return desktop().windowId(cTitle).empty(); }, 10000));
    std::vector<std::string> const titles = desktop().windowTitles();
    EXPECT_EQ(std::count(titles.begin(), titles.end(), cTitle), 0) << "told twice";
}

} // namespace
