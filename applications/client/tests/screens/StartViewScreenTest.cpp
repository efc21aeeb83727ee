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
#include <iterator>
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
    // The first text field the start window shows: the session ID's on page 0, the company ID's on
    // the company page.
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
    // The height of the start view's size hint, as the stage reads it now.
    int sizeHintHeight()
    {
        mStage->take();
        EXPECT_TRUE(mStage->send("hint"));
        EXPECT_TRUE(mStage->awaitLine("shown"));
        for (std::string const& line : mStage->take())
            if (line.rfind("hint ", 0) == 0)
                return std::stoi(line.substr(5));
        return -1;
    }
    // The calls to the server that name this session ID, of those made since the last asking.
    std::vector<std::string> lookupsOf(std::string const& sessionId)
    {
        mStage->take();
        EXPECT_TRUE(mStage->send("calls"));
        EXPECT_TRUE(mStage->awaitLine("shown"));
        std::vector<std::string> found;
        for (std::string const& line : mStage->take())
            if (line.rfind("call ", 0) == 0 && line.find("SessionName~" + sessionId + "\"") != std::string::npos)
                found.push_back(line);
        return found;
    }
    // Presses Tab `count` times in the active window; the role and name of the item that has the
    // keyboard focus after each press, a field's by its place among the fields top to bottom
    // ("text 1" the topmost). The stage has taken each key once it answers a command given after it.
    std::vector<std::string> focusAfterTabs(int count)
    {
        std::vector<std::string> walked;
        for (int press = 0; press < count; ++press) {
            EXPECT_TRUE(desktop().key("Tab"));
            stageDo("settle");
            std::string seen;
            hx::test::eventually(
                [&] { return !(seen = focused(shown([](auto const&) { return true; }))).empty(); }, 5000);
            walked.push_back(seen);
        }
        return walked;
    }
    static std::string focused(std::vector<AccessibleItem> const& items)
    {
        std::vector<int> fieldsAt;
        for (AccessibleItem const& item : items)
            if (item.role == "text")
                fieldsAt.push_back(item.y);
        std::sort(fieldsAt.begin(), fieldsAt.end());
        for (AccessibleItem const& item : items) {
            if (!item.focused)
                continue;
            if (item.role == "text")
                return "text "
                    + std::to_string(std::find(fieldsAt.begin(), fieldsAt.end(), item.y) - fieldsAt.begin() + 1);
            return item.role + " " + item.name;
        }
        return "";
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
    EXPECT_EQ(sizeHintHeight(), 336);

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
    EXPECT_EQ(sizeHintHeight(), 336);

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
    EXPECT_EQ(sizeHintHeight(), 440);

    // Filling a field marked missing takes its mark away; the others keep theirs.
    std::vector<AccessibleItem> fields;
    std::copy_if(items.begin(), items.end(), std::back_inserter(fields),
        [](AccessibleItem const& item) { return item.role == "text" && item.showing; });
    std::sort(fields.begin(), fields.end(), [](auto const& a, auto const& b) { return a.y < b.y; });
    ASSERT_GE(fields.size(), 3u) << listed(items);
    ASSERT_TRUE(desktop().click(fields[0]));
    ASSERT_TRUE(desktop().type("Hilfe GmbH"));
    items = shown([](auto const& i) { return count(i, "Pflichtfeld") == 2; });
    EXPECT_EQ(count(items, "Pflichtfeld"), 2u) << listed(items);
    EXPECT_EQ(pixelAt(fields[0].x, fields[0].y + fields[0].height / 2), "#c7c7c4");
    EXPECT_EQ(pixelAt(fields[1].x, fields[1].y + fields[1].height / 2), "#c92f06") << listed(fields);
}

// Tab walks each page's fields and buttons in the form's order and comes round to the first; a
// disabled button, an empty terms label and the other pages' items are passed over, a terms label
// with its link comes after the page's tab.
TEST_F(StartViewScreen, TabWalksEachPageInTheFormsOrder)
{
    std::vector<AccessibleItem> items = shown([](auto const& i) { return has(i, "push button", "Starten"); });
    std::string const window = desktop().awaitWindowId(cStartTitle);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(desktop().activate(window));
    ASSERT_TRUE(desktop().click(sessionField(items)));
    ASSERT_TRUE(desktop().type("12345678"));
    EXPECT_EQ(focusAfterTabs(2), (std::vector<std::string> { "push button Support-Anfrage", "text 1" }))
        << "Starten is disabled, the empty terms label takes no focus";
    // An open request of a company with terms: Starten, and the terms' link after the tabs.
    stageDo("found");
    std::string const terms
        = "label Klicken Sie auf 'Starten' und akzeptieren Sie somit die Support-Bedingungen von Hilfe GmbH.";
    shown([](auto const& i) {
        return std::any_of(i.begin(), i.end(),
            [](AccessibleItem const& item) { return item.name.find("Hilfe GmbH") != std::string::npos; });
    });
    // The label keeps the focus for one more Tab, which goes to its link.
    EXPECT_EQ(focusAfterTabs(5),
        (std::vector<std::string> { "push button Starten", "push button Support-Anfrage", terms, terms, "text 1" }));

    items = shown([](auto const& i) { return has(i, "push button", "Support-Anfrage"); });
    ASSERT_TRUE(desktop().click(find(items, "push button", "Support-Anfrage")));
    items = shown([](auto const& i) { return has(i, "push button", "Erstellen"); });
    stageDo("company");
    ASSERT_TRUE(desktop().click(sessionField(items)));
    std::string const companyTerms
        = "label Klicken Sie auf 'Erstellen' und akzeptieren Sie somit die Support-Bedingungen von Hilfe GmbH.";
    EXPECT_EQ(focusAfterTabs(5),
        (std::vector<std::string> {
            "push button Erstellen", "push button Fernwartung", companyTerms, companyTerms, "text 1" }));

    ASSERT_TRUE(desktop().click(find(items, "push button", "Erstellen")));
    items = shown([](auto const& i) { return has(i, "push button", "Senden"); });
    std::vector<AccessibleItem> fields;
    for (AccessibleItem const& item : items)
        if (item.role == "text")
            fields.push_back(item);
    ASSERT_EQ(fields.size(), 4u) << listed(items);
    std::sort(fields.begin(), fields.end(), [](auto const& a, auto const& b) { return a.y < b.y; });
    ASSERT_TRUE(desktop().click(fields[0]));
    EXPECT_EQ(focusAfterTabs(7),
        (std::vector<std::string> { "text 2", "text 3", "text 4", "push button Senden", "push button Abbrechen",
            "push button Fernwartung", "text 1" }));
}

// The session-ID field takes twelve characters; the written forms of one number lead to one look-up
// of its name, and editing one form into another asks nothing more.
TEST_F(StartViewScreen, TwelveCharactersAndOneLookUpForTheFormsOfOneNumber)
{
    std::vector<AccessibleItem> items = shown([](auto const& i) { return has(i, "push button", "Starten"); });
    AccessibleItem const field = sessionField(items);
    ASSERT_GT(field.width, 0) << listed(items);
    ASSERT_TRUE(desktop().click(field));
    ASSERT_TRUE(desktop().type("123456789012"));
    ASSERT_TRUE(desktop().type("3"));
    items = shown([](auto const& i) { return sessionField(i).text == "123456789012"; });
    EXPECT_EQ(sessionField(items).text, "123456789012") << "a thirteenth character refused";
    ASSERT_TRUE(desktop().key("ctrl+a"));
    ASSERT_TRUE(desktop().key("BackSpace"));
    shown([](auto const& i) { return sessionField(i).text.empty(); });
    lookupsOf("12345678");

    ASSERT_TRUE(desktop().type("12345678"));
    shown([](auto const& i) { return sessionField(i).text == "12345678"; });
    std::vector<std::string> const first = lookupsOf("12345678");
    EXPECT_FALSE(first.empty()) << "the number was looked up";

    struct Edit {
        std::vector<std::string> keys;
        std::string text;
    } const edits[] = {
        { { "Home", "Right", "Right", "Right", "Right", "space" }, "1234 5678" },
        { { "Home", "S" }, "S1234 5678" },
        { { "Home", "Right", "Right", "Right", "Right", "Right", "Delete" }, "S12345678" },
        { { "Home", "Delete" }, "12345678" },
    };
    for (Edit const& edit : edits) {
        for (std::string const& key : edit.keys)
            ASSERT_TRUE(desktop().key(key));
        items = shown([&](auto const& i) { return sessionField(i).text == edit.text; });
        EXPECT_EQ(sessionField(items).text, edit.text);
        EXPECT_EQ(lookupsOf("12345678"), std::vector<std::string> {}) << edit.text << ": asked again";
    }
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
    // The sender's panel keeps off the window's left edge as the rows below it do.
    AccessibleItem const window = find(items, "frame", cWaitingTitle);
    ASSERT_GT(window.width, 0) << listed(items);
    for (char const* text : { "Absender", "Kunde AG", "Ute Beispiel", "030 1234567" })
        EXPECT_GE(find(items, "label", text).x - window.x, 20) << text;
    expectGolden(cWaitingTitle, "waiting");
}

} // namespace
