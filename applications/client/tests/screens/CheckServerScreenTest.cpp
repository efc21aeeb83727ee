// The question of the server check at start as a person meets it: asked only for a move between
// the two services' gateways, titled and worded with both hosts as AT-SPI reads it, and answered
// by a click on each button, by Escape and by the window manager's close, each leading on as the
// answer says.
#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace client::test {
hx::test::UiSession& desktop();
} // namespace client::test

namespace {

using client::test::desktop;

constexpr char cQuestionTitle[] = "Verbindungsserver wird geändert";

class CheckServerScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CHECK_SERVER_STAGE));
        mStage = desktop().start({ HX_CHECK_SERVER_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the stage did not start";
        mStage->take();
    }
    void TearDown() override
    {
        mStage.reset();
        EXPECT_TRUE(hx::test::eventually([] { return desktop().windowId(cQuestionTitle).empty(); }, 10000));
    }
    void enter(std::string const& stored, std::string const& given)
    {
        ASSERT_TRUE(mStage->send("enter\t" + stored + "\t" + given));
        ASSERT_TRUE(mStage->awaitLine("entered"));
    }
    std::string stored()
    {
        mStage->take();
        EXPECT_TRUE(mStage->send("stored"));
        std::string host;
        hx::test::eventually([&] {
            for (std::string const& line : mStage->take())
                if (line.rfind("stored ", 0) == 0)
                    host = line.substr(7);
            return !host.empty();
        });
        return host;
    }
    // The question's items AT-SPI reads, once its buttons are there.
    static std::vector<hx::test::AccessibleItem> question()
    {
        std::vector<hx::test::AccessibleItem> items;
        hx::test::eventually(
            [&] {
                items.clear();
                for (hx::test::AccessibleItem const& item : desktop().accessible("check_server_stage"))
                    if (item.showing && !item.name.empty())
                        items.push_back(item);
                return std::any_of(items.begin(), items.end(),
                    [](auto const& item) { return item.role == "push button" && item.name == "Abbrechen"; });
            },
            15000);
        return items;
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
};

TEST_F(CheckServerScreen, AServerOfTheSameServiceIsTakenWithoutAQuestion)
{
    enter("https://gate1.tavolux.net:443", "gate2.tavolux.net");
    ASSERT_TRUE(mStage->awaitLine("left to done"));
    EXPECT_TRUE(desktop().windowId(cQuestionTitle).empty());
    EXPECT_EQ(stored(), "gate2.tavolux.net");
}

TEST_F(CheckServerScreen, TheMoveIsAskedWithBothHostsAndEachAnswerLeadsOn)
{
    struct Row {
        char const* answer; // a button's text, "Escape", or "close" for the window manager's close
        char const* leftTo;
        char const* storedAfter;
    };
    Row const rows[] = {
        { "Übernehmen", "left to done", "gate.quillaspark.net" },
        { "Beibehalten", "left to done", "gate1.tavolux.net" },
        { "Abbrechen", "left to quit", "gate1.tavolux.net" },
        { "Escape", "left to quit", "gate1.tavolux.net" },
        { "close", "left to quit", "gate1.tavolux.net" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.answer);
        enter("https://gate1.tavolux.net:443", "gate.quillaspark.net");
        ASSERT_TRUE(hx::test::eventually([] { return !desktop().windowId(cQuestionTitle).empty(); }, 15000));
        std::string const window = desktop().windowId(cQuestionTitle);
        std::vector<hx::test::AccessibleItem> const items = question();
        std::string texts;
        for (auto const& item : items)
            texts += item.role + ":" + item.name + " | ";
        EXPECT_NE(texts.find("Der Aufruf dieses Moduls stellt den Verbindungsserver von 'gate1.tavolux.net' zu "
                             "'gate.quillaspark.net' um."),
            std::string::npos)
            << texts;
        for (char const* button : { "Übernehmen", "Beibehalten", "Abbrechen" })
            EXPECT_NE(texts.find(std::string("push button:") + button), std::string::npos) << button;
        std::vector<std::string> const before = mStage->take();
        EXPECT_TRUE(std::none_of(before.begin(), before.end(), [](std::string const& line) {
            return line.rfind("left to", 0) == 0;
        })) << "waits for the answer";

        std::string const answer = row.answer;
        if (answer == "Escape") {
            ASSERT_TRUE(desktop().activate(window));
            ASSERT_TRUE(desktop().key("Escape"));
        } else if (answer == "close") {
            ASSERT_EQ(desktop().run({ "wmctrl", "-i", "-c", window }).status, 0);
        } else {
            auto const button = std::find_if(items.begin(), items.end(),
                [&](auto const& item) { return item.role == "push button" && item.name == answer; });
            ASSERT_NE(button, items.end());
            ASSERT_TRUE(desktop().click(*button));
        }
        ASSERT_TRUE(mStage->awaitLine(row.leftTo));
        EXPECT_TRUE(hx::test::eventually([] { return desktop().windowId(cQuestionTitle).empty(); }, 10000));
        EXPECT_EQ(stored(), row.storedAfter);
    }
}

} // namespace
