// The text-fit check as the UI tests meet it: a Qt program of the session (the fit stage) shows one
// widget of a given size and text, and UiSession::unfitTexts names it, with its class, text,
// object name and sizes, exactly when a person could not read it whole; a window outside the
// screen is named by its frame. Texts that fit, an eliding label and a label scrolled out of its
// view are not named.
#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace hx::test {
UiSession& sharedUiSession();
} // namespace hx::test

namespace {

using hx::test::sharedUiSession;

struct FitCase {
    std::string line; // what the stage shows
    bool fits;
    std::vector<std::string> named; // what the finding says, when it does not fit
};

std::string const cWide = "Verbindung zum Server wird hergestellt";

std::vector<FitCase> const cFitCases {
    { "label 300 24 Dauer: 00:00:01", true, {} },
    { "label 40 24 Dauer: 00:00:01", false, { "QLabel \"Dauer: 00:00:01\"", "caseWidget", "room 40x24" } },
    // Descenders need the font's whole height.
    { "label 200 9 Test Company", false, { "QLabel \"Test Company\"", "caseWidget", "room 200x9" } },
    { "wrapped 150 300 " + cWide + " und bleibt offen", true, {} },
    { "wrapped 150 20 " + cWide + " und bleibt offen", false, { "QLabel \"" + cWide, "room 150x20" } },
    { "rich 150 20 <b>Fett</b> " + cWide, false, { "QLabel \"<b>Fett</b>", "room 150x20" } },
    { "rich 200 300 <b>Fett</b> " + cWide, true, {} },
    { "button 300 30 NOT-AUS (F12)", true, {} },
    { "button 40 30 NOT-AUS (F12)", false, { "QPushButton \"NOT-AUS (F12)\"", "caseWidget", "text " } },
    { "check 300 24 Verbindung merken", true, {} },
    { "check 50 24 Verbindung merken", false, { "QCheckBox \"Verbindung merken\"", "caseWidget" } },
    { "edit 300 28 F 403 100 7254", true, {} },
    { "edit 60 28 F 403 100 7254", false, { "QLineEdit \"F 403 100 7254\"", "caseWidget" } },
    // A typed secret longer than its field scrolls there; its dots tell nobody anything.
    { "password 60 28 F 403 100 7254", true, {} },
    { "tab 300 30 Erweitert", true, {} },
    { "tab 40 30 Erweitert", false, { "QTabBar \"Erweitert\"", "caseWidget" } },
    { "group 300 80 Protokollierung", true, {} },
    { "group 50 80 Protokollierung", false, { "QGroupBox \"Protokollierung\"", "caseWidget" } },
    { "clipped 40 30 Fernwartungs-ID", false, { "QLabel \"Fernwartungs-ID\"", "caseWidget/clippedLabel", "cut by" } },
    { "clipped 300 30 Fernwartungs-ID", true, {} },
    // Eliding with the whole text as tool tip is the label's design; its height still counts.
    { "elided 40 24 " + cWide, true, {} },
    { "elided 40 8 " + cWide, false, { "ElidedLabel \"" + cWide } },
    { "scrolled 200 40 " + cWide, true, {} },
    { "window 100 100 300 200", true, {} },
    { "window -60 100 300 200", false, { "window \"Passt es?\"", "is not inside the screen" } },
};

void fitStageReady()
{
    HX_UI_READY(sharedUiSession().problem());
    HX_UI_READY(sharedUiSession().reachable(HX_FIT_STAGE));
}

// The case by its line in a failure's message.
void PrintTo(FitCase const& shown, std::ostream* out)
{
    *out << shown.line;
}

class FitCheck : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override { fitStageReady(); }
};

class FitCheckAsking : public ::testing::Test {
protected:
    void SetUp() override { fitStageReady(); }
};

bool mentionsAll(std::string const& line, std::vector<std::string> const& parts)
{
    return std::all_of(
        parts.begin(), parts.end(), [&](std::string const& part) { return line.find(part) != std::string::npos; });
}

// A stage program asked to show its window at "x y width height"; the window's id goes to `id`,
// empty when no window came.
std::unique_ptr<hx::test::UiProgram> stageWindow(std::string const& geometry, std::string& id)
{
    std::unique_ptr<hx::test::UiProgram> stage = sharedUiSession().start({ HX_FIT_STAGE });
    if (stage && stage->send("window " + geometry) && stage->awaitLine("shown"))
        id = sharedUiSession().awaitWindowId("Passt es?");
    return stage;
}

// The id ("0x..." as the check names windows) of a visible stage window other than `known`; empty
// while there is none.
std::string otherStageWindow(std::string const& known)
{
    hx::test::ToolResult const found
        = sharedUiSession().run({ "xdotool", "search", "--onlyvisible", "--name", "^Passt es\\?$" });
    std::string ids = found.out;
    std::replace(ids.begin(), ids.end(), '\n', ' ');
    for (std::string const& id : hx::test::words(ids))
        if (std::stoul(id) != std::stoul(known, nullptr, 16)) {
            char hex[32];
            std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(id));
            return hex;
        }
    return {};
}

TEST_P(FitCheck, NamesWhatAPersonCannotReadWhole)
{
    FitCase const& shown = GetParam();
    std::unique_ptr<hx::test::UiProgram> stage = sharedUiSession().start({ HX_FIT_STAGE });
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->send(shown.line));
    ASSERT_TRUE(stage->awaitLine("shown")) << "the stage showed nothing for: " << shown.line;
    // Placed and framed by the window manager first.
    ASSERT_FALSE(sharedUiSession().awaitWindowId("Passt es?").empty());
    std::vector<std::string> found;
    auto const named = [&] {
        found = sharedUiSession().unfitTexts();
        return std::any_of(found.begin(), found.end(), [&](std::string const& line) {
            return line.find("caseWidget") != std::string::npos || line.find("Passt es?") != std::string::npos;
        });
    };
    if (shown.fits) {
        EXPECT_TRUE(hx::test::eventually([&] { return !named(); }, 5000))
            << shown.line << " fits, yet:\n"
            << (found.empty() ? std::string() : found.front());
        return;
    }
    EXPECT_TRUE(hx::test::eventually(named, 5000)) << shown.line << " is named nowhere";
    bool const whole = std::any_of(
        found.begin(), found.end(), [&](std::string const& line) { return mentionsAll(line, shown.named); });
    std::string all;
    for (std::string const& line : found)
        all += line + "\n";
    EXPECT_TRUE(whole) << shown.line << " is not named with all of its facts:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Widgets, FitCheck, ::testing::ValuesIn(cFitCases));

// A program that cannot answer (stopped) is not waited for; once it goes on, it answers again.
TEST_F(FitCheckAsking, AStoppedProgramIsLeftOutAndAnswersOnceItGoesOn)
{
    std::unique_ptr<hx::test::UiProgram> stage = sharedUiSession().start({ HX_FIT_STAGE });
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->send("label 40 24 Dauer: 00:00:01"));
    ASSERT_TRUE(stage->awaitLine("shown"));
    ASSERT_TRUE(hx::test::eventually([&] { return !sharedUiSession().unfitTexts().empty(); }, 5000));
    ASSERT_TRUE(stage->pause());
    // The signal takes its moment.
    ASSERT_TRUE(hx::test::eventually([&] {
        std::string const stat = hx::test::readFile("/proc/" + std::to_string(stage->pid()) + "/stat");
        size_t const end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
    }));
    EXPECT_TRUE(sharedUiSession().unfitTexts().empty());
    ASSERT_TRUE(stage->resume());
    EXPECT_FALSE(sharedUiSession().unfitTexts().empty());
}

// In front is the active window that no other covers: of two overlapping windows, the later one
// (openbox gives it the focus), not the one below it.
TEST_F(FitCheckAsking, InFrontIsTheActiveWindowThatNoOtherCovers)
{
    std::string lower;
    std::unique_ptr<hx::test::UiProgram> const below = stageWindow("100 100 300 200", lower);
    ASSERT_FALSE(lower.empty());
    std::string ignored;
    std::unique_ptr<hx::test::UiProgram> const above = stageWindow("200 150 300 200", ignored);
    ASSERT_NE(above, nullptr);
    std::string upper;
    ASSERT_TRUE(hx::test::eventually([&] { return !(upper = otherStageWindow(lower)).empty(); }));
    hx::test::expectInFront(sharedUiSession(), upper, "the later window");
    EXPECT_NE(sharedUiSession().notInFront(lower).find("the active window is"), std::string::npos);
    // Given the focus without being raised, the lower one is active but still covered.
    ASSERT_EQ(sharedUiSession().run({ "xdotool", "windowfocus", "--sync", lower }).status, 0);
    std::string why;
    EXPECT_TRUE(hx::test::eventually([&] {
        return (why = sharedUiSession().notInFront(lower)).find("covers part of " + lower) != std::string::npos;
    })) << why;
}

// Staying in front holds of a window that nothing comes over, and fails the case when a window
// shown a moment after it came to the front covers it or takes the focus, naming that window.
TEST_F(FitCheckAsking, StayingInFrontFailsOnAWindowShownAMomentLater)
{
    std::string lower;
    std::unique_ptr<hx::test::UiProgram> const first = stageWindow("100 100 300 200", lower);
    ASSERT_FALSE(lower.empty());
    EXPECT_TRUE(hx::test::expectStaysInFront(sharedUiSession(), lower, "the only window", 1500));
    // Its window comes up about two seconds from now, while the check below still holds.
    std::unique_ptr<hx::test::UiProgram> const later
        = sharedUiSession().start({ "sh", "-c", "sleep 2 && exec \"$0\"", HX_FIT_STAGE });
    ASSERT_NE(later, nullptr);
    ASSERT_TRUE(later->send("window 200 150 300 200"));
    ::testing::TestPartResultArray failures;
    bool stayed = true;
    {
        ::testing::ScopedFakeTestPartResultReporter const catching(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        stayed = hx::test::expectStaysInFront(sharedUiSession(), lower, "the first window", 8000);
    }
    EXPECT_FALSE(stayed);
    ASSERT_TRUE(later->awaitLine("shown"));
    std::string const upper = otherStageWindow(lower);
    ASSERT_FALSE(upper.empty());
    ASSERT_EQ(failures.size(), 1);
    std::string const message = failures.GetTestPartResult(0).message();
    EXPECT_NE(message.find("the first window left the front "), std::string::npos) << message;
    EXPECT_NE(message.find("(" + upper + ")"), std::string::npos) << message;
}

} // namespace
