// The summary window of a finished session as a person reads it: the heading, the supporter row
// with duration and phone only where the session has them, "Fernzugriff beendet", the picture
// against its golden, and closing it through the window manager confirming once and storing the
// geometry under the creator's key.
#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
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

constexpr char cTitle[] = "tavolux 15.0 Riduve-Rozav";

class EndViewScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_END_VIEW_STAGE));
        mStage = desktop().start({ HX_END_VIEW_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the stage did not start";
        mStage->take();
    }
    void TearDown() override
    {
        mStage.reset();
        EXPECT_TRUE(hx::test::eventually([] { return desktop().windowId(cTitle).empty(); }, 10000));
    }
    void open(std::string const& key, int seconds, std::string const& phone, std::string const& company = {})
    {
        ASSERT_TRUE(mStage->send("open\t" + key + "\t" + std::to_string(seconds) + "\t" + phone + "\t" + company));
        ASSERT_TRUE(mStage->awaitLine("shown"));
        mStage->take();
    }
    // The labels' texts AT-SPI reads in the stage's one window (items inside a frame come without
    // their window's title), once the heading and the page are there.
    static std::vector<std::string> labels()
    {
        std::vector<std::string> found;
        hx::test::eventually(
            [&] {
                found.clear();
                for (hx::test::AccessibleItem const& item : desktop().accessible("end_view_stage"))
                    if (item.showing && item.role == "label" && !item.name.empty())
                        found.push_back(item.name);
                return has(found, "Fernzugriff beendet")
                    && std::any_of(found.begin(), found.end(),
                        [](std::string const& text) { return text.rfind("Zusammenfassung vom", 0) == 0; });
            },
            15000);
        return found;
    }
    static bool has(std::vector<std::string> const& texts, std::string const& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(EndViewScreen, TheSummaryShowsWhatTheSessionHadAndEqualsItsGolden)
{
    open("ClientMainView", 3725, "+49 30 1234");
    std::vector<std::string> const shown = labels();
    std::string all;
    for (std::string const& text : shown)
        all += "\"" + text + "\" ";
    EXPECT_TRUE(has(shown, "Zusammenfassung vom 07.03.2026 10:20")) << all;
    EXPECT_TRUE(has(shown, "Ihr Supporter:")) << all;
    EXPECT_TRUE(has(shown, "Erika Mustermann")) << all;
    EXPECT_TRUE(has(shown, "Dauer: 01:02:05")) << all;
    EXPECT_TRUE(has(shown, "Tel.: ")) << all;
    EXPECT_TRUE(has(shown, "+49 30 1234")) << all;
    EXPECT_TRUE(has(shown, "Fernzugriff beendet")) << all;
    EXPECT_TRUE(has(shown, "tavolux Support 15.0")) << all;
    std::string const id = desktop().awaitWindowId(cTitle);
    ASSERT_FALSE(id.empty());
    hx::test::expectInFront(desktop(), id, "the summary");
    hx::test::expectWindowAsGolden(
        desktop(), id, std::filesystem::path(HX_TEST_SOURCE_DIR) / "golden", "summary_window");
}

TEST_F(EndViewScreen, WithoutDurationOrPhoneNeitherIsShown)
{
    open("ClientSingleEndView", 0, "");
    std::vector<std::string> const shown = labels();
    EXPECT_TRUE(has(shown, "Fernzugriff beendet"));
    EXPECT_FALSE(has(shown, "Tel.: "));
    EXPECT_TRUE(
        std::none_of(shown.begin(), shown.end(), [](std::string const& text) { return text.rfind("Dauer", 0) == 0; }));
}

// The company's name in the header, descenders and all (the text-fit check reads it with the labels).
TEST_F(EndViewScreen, TheCompanysNameShowsInTheHeader)
{
    open("ClientMainView", 60, "", "Test Company");
    EXPECT_TRUE(has(labels(), "Test Company"));
}

TEST_F(EndViewScreen, ClosingConfirmsOnceAndStoresTheGeometryUnderItsKey)
{
    open("ClientMainView", 60, "");
    std::string const id = desktop().awaitWindowId(cTitle);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(mStage->send("geometry\tClientMainView"));
    ASSERT_TRUE(mStage->awaitLine("geometry ClientMainView 0"));
    mStage->take();
    ASSERT_EQ(desktop().run({ "wmctrl", "-i", "-c", id }).status, 0);
    ASSERT_TRUE(hx::test::eventually([] { return desktop().windowId(cTitle).empty(); }, 10000));
    hx::test::sleepMs(500);
    std::vector<std::string> lines = mStage->take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "confirmed ClientMainView"), 1);
    ASSERT_TRUE(mStage->send("geometry\tClientMainView"));
    ASSERT_TRUE(hx::test::eventually([&] {
        for (std::string const& line : mStage->take())
            lines.push_back(line);
        return std::any_of(lines.begin(), lines.end(),
            [](std::string const& line) { return line.rfind("geometry ClientMainView ", 0) == 0; });
    }));
    for (std::string const& line : lines)
        if (line.rfind("geometry ClientMainView ", 0) == 0) {
            EXPECT_NE(line, "geometry ClientMainView 0");
        }
}

} // namespace
