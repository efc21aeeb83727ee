// The start view and the waiting view as a person sees them on the test user's desktop: their
// texts read through AT-SPI, typed and clicked with xdotool, the session-ID field's border read
// from a picture of the screen, and each page compared with its golden.
#include "ClientDesktop.h"

#include "hx_test/Eventually.h"
#include "hx_test/Processes.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using client::test::desktop;
using hx::test::AccessibleItem;

char const* const cStageName = "start_view_stage";
char const* const cStartTitle = "Startseite";
char const* const cWaitingTitle = "Warteseite";
std::string const cInvalidId = "Die von Ihnen eingegebene Fernwartungs-ID ist ungültig.";

class StartViewScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_START_VIEW_STAGE));
        mStage = desktop().start({ HX_START_VIEW_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("shown"));
    }
    void TearDown() override { mStage.reset(); }

    void stageDo(std::string const& command)
    {
        ASSERT_TRUE(mStage->send(command));
        ASSERT_TRUE(mStage->awaitLine("shown")) << command;
    }
    // What AT-SPI shows of the stage's windows once `ready` holds of it. The reader names an
    // item's window after the nearest frame above it, and the views' own frames have no title, so
    // the items are told apart by the stage, not by their windows.
    static std::vector<AccessibleItem> shown(std::function<bool(std::vector<AccessibleItem> const&)> const& ready)
    {
        std::vector<AccessibleItem> items;
        hx::test::eventually(
            [&] {
                items.clear();
                for (AccessibleItem const& item : desktop().accessible(cStageName))
                    if (item.showing)
                        items.push_back(item);
                return ready(items);
            },
            15000);
        return items;
    }
    static bool has(std::vector<AccessibleItem> const& items, std::string const& role, std::string const& name)
    {
        return std::any_of(
            items.begin(), items.end(), [&](AccessibleItem const& i) { return i.role == role && i.name == name; });
    }
    static size_t count(std::vector<AccessibleItem> const& items, std::string const& name)
    {
        return size_t(
            std::count_if(items.begin(), items.end(), [&](AccessibleItem const& i) { return i.name == name; }));
    }
    static AccessibleItem find(
        std::vector<AccessibleItem> const& items, std::string const& role, std::string const& name)
    {
        for (AccessibleItem const& item : items)
            if (item.role == role && item.name == name)
                return item;
        return {};
    }
    static std::string listed(std::vector<AccessibleItem> const& items)
    {
        std::string text;
        for (AccessibleItem const& item : items)
            text += item.window + ": " + item.role + " \"" + item.name + "\" \"" + item.text + "\"\n";
        return text;
    }
    // The first text field of the start window: the session ID's, on page 0.
    static AccessibleItem sessionField(std::vector<AccessibleItem> const& items)
    {
        for (AccessibleItem const& item : items)
            if (item.role == "text")
                return item;
        return {};
    }
    // The colour of the screen's pixel there, "#rrggbb".
    static std::string pixelAt(int x, int y)
    {
        std::filesystem::path const shot = hx::test::keptScreensFolder() / "start_border.png";
        std::filesystem::create_directories(shot.parent_path());
        EXPECT_TRUE(desktop().shoot("root", shot));
        hx::test::ToolResult const colour = hx::test::runTool({ "convert", shot.string(), "-crop",
            "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-format", "#%[hex:u.p{0,0}]", "info:" });
        std::string text = colour.out;
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text.substr(0, 7);
    }
    void expectGolden(std::string const& title, std::string const& name)
    {
        std::string const window = desktop().awaitWindowId(title);
        ASSERT_FALSE(window.empty()) << title;
        hx::test::expectWindowAsGolden(desktop(), window, HX_CLIENT_GOLDENS, name);
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(StartViewScreen, TheSessionPageShowsItsTextsAndJudgesWhatIsTyped)
{
    std::vector<AccessibleItem> items = shown([](auto const& i) { return has(i, "push button", "Starten"); });
    for (char const* text : { "Fernwartung", "Support-Anfrage", "Fernwartungs-ID", "Starten" })
        EXPECT_GE(count(items, text), 1u) << text << " among\n" << listed(items);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
        [](AccessibleItem const& i) {
            return i.name
                == "Bitte geben Sie die von Ihrem Supporter genannte Fernwartungs-ID ein und klicken Sie anschließend "
                   "auf 'Starten'.\n\nIhr Supporter verbindet sich anschließend und führt mit Ihnen die Fernwartung "
                   "durch.";
        }))
        << "the hint with its two line breaks among\n"
        << listed(items);
    expectGolden(cStartTitle, "start_session");

    AccessibleItem const field = sessionField(items);
    ASSERT_GT(field.width, 0) << listed(items);
    ASSERT_TRUE(desktop().click(field));
    ASSERT_TRUE(desktop().type("s1a2345678 9"));
    items = shown([](auto const& i) { return count(i, cInvalidId) == 1; });
    EXPECT_EQ(sessionField(items).text, "12345678 9") << "a lower-case s and a letter refused";
    EXPECT_EQ(count(items, cInvalidId), 1u) << "nine digits, at once\n" << listed(items);
    EXPECT_EQ(pixelAt(field.x, field.y + field.height / 2), "#c92f06");

    ASSERT_TRUE(desktop().key("BackSpace"));
    ASSERT_TRUE(desktop().key("BackSpace"));
    items = shown([](auto const& i) {
        return std::any_of(i.begin(), i.end(), [](AccessibleItem const& item) { return item.text == "12345678"; });
    });
    EXPECT_EQ(count(items, cInvalidId), 1u) << "eight digits that lead nowhere while online";
    EXPECT_EQ(pixelAt(field.x, field.y + field.height / 2), "#c92f06");

    stageDo("state\t0");
    items = shown([](auto const& i) { return count(i, cInvalidId) == 0; });
    EXPECT_EQ(count(items, cInvalidId), 0u) << "offline, nothing is said";
    EXPECT_EQ(pixelAt(field.x, field.y + field.height / 2), "#f0aa00");

    stageDo("found");
    items = shown([](auto const& i) {
        return std::any_of(i.begin(), i.end(),
            [](AccessibleItem const& item) { return item.name.find("Hilfe GmbH") != std::string::npos; });
    });
    EXPECT_EQ(pixelAt(field.x, field.y + field.height / 2), "#a1cf00") << "an open request";
}

TEST_F(StartViewScreen, TheRequestPagesShowTheirTextsAndNameMissingFields)
{
    std::vector<AccessibleItem> items = shown([](auto const& i) { return has(i, "push button", "Support-Anfrage"); });
    ASSERT_TRUE(desktop().click(find(items, "push button", "Support-Anfrage")));
    items = shown([](auto const& i) { return has(i, "push button", "Erstellen"); });
    EXPECT_GE(count(items, "Firmen-ID"), 1u) << listed(items);
    expectGolden(cStartTitle, "start_company");

    stageDo("company");
    ASSERT_TRUE(desktop().click(find(items, "push button", "Erstellen")));
    items = shown([](auto const& i) { return has(i, "push button", "Senden"); });
    for (char const* text : { "Absender", "Firma*", "Name*", "Telefon*", "* Pflichtfelder", "Senden", "Abbrechen" })
        EXPECT_GE(count(items, text), 1u) << text << " among\n" << listed(items);
    EXPECT_EQ(count(items, "Pflichtfeld"), 0u);
    ASSERT_TRUE(desktop().click(find(items, "push button", "Senden")));
    items = shown([](auto const& i) { return count(i, "Pflichtfeld") == 3; });
    EXPECT_EQ(count(items, "Pflichtfeld"), 3u) << listed(items);
    expectGolden(cStartTitle, "start_request_form");
}

TEST_F(StartViewScreen, TheWaitingViewShowsTheRequestAndItsHints)
{
    stageDo("waiting");
    std::vector<AccessibleItem> const items
        = shown([](auto const& i) { return has(i, "push button", "Support-Anfrage zurückziehen"); });
    for (char const* text :
        { "Absender", "Kunde AG", "Ute Beispiel", "030 1234567", "Ihre Support-Anfrage wurde erfolgreich versendet.",
            "Damit Ihr Supporter Sie direkt kontaktieren kann halten Sie das Riduve-Rozav geöffnet!",
            "Anfrage nicht mehr aktuell?", "Support-Anfrage zurückziehen" })
        EXPECT_GE(count(items, text), 1u) << text << " among\n" << listed(items);
    expectGolden(cWaitingTitle, "waiting");
}

} // namespace
