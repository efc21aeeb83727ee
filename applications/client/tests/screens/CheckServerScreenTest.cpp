// The question of the server check at start as a person meets it: asked only for a move between
// the two services' gateways, titled and worded with both hosts as AT-SPI reads it, and answered
// by a click on each button, by Escape and by the window manager's close, each leading on as the
// answer says. Over the machine's settings, "Übernehmen" has root's service write the server (the
// program itself as that service, RootServiceMachine.h); where the service refuses the caller or
// does not answer, the old server stays, the refusal is logged once, and the check goes on all the
// same.
#include "RootServiceMachine.h"

#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace client::test {
hx::test::UiSession& desktop();
} // namespace client::test

namespace {

using client::test::desktop;
namespace fs = std::filesystem;

constexpr char cQuestionTitle[] = "Verbindungsserver wird geändert";

class CheckServerScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CHECK_SERVER_STAGE));
        startStage({ HX_CHECK_SERVER_STAGE });
    }
    void TearDown() override
    {
        mStage.reset();
        EXPECT_TRUE(hx::test::eventually([] { return desktop().windowId(cQuestionTitle).empty(); }, 10000));
    }
    void startStage(std::vector<std::string> const& command)
    {
        mStage = desktop().start(command);
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the stage did not start";
        mStage->take();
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
    // Clicks the question's button `answer`; the question's items AT-SPI read, joined as
    // "<role>:<name> | " each.
    static std::string clickAnswer(std::string const& answer)
    {
        std::vector<hx::test::AccessibleItem> const items = question();
        std::string texts;
        for (auto const& item : items)
            texts += item.role + ":" + item.name + " | ";
        auto const button = std::find_if(items.begin(), items.end(),
            [&](auto const& item) { return item.role == "push button" && item.name == answer; });
        EXPECT_NE(button, items.end()) << texts;
        if (button != items.end()) {
            EXPECT_TRUE(desktop().click(*button));
        }
        return texts;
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

// The machine's settings as a user's process has them: the server in the machine's folder, which
// root's service alone writes; the stage is the test user's process over that folder.
class CheckServerOverRootService : public CheckServerScreen {
protected:
    void SetUp() override
    {
        HX_UI_READY(::geteuid() == 0 ? "" : "root's service and the test user need root");
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CHECK_SERVER_STAGE));
    }
    void TearDown() override
    {
        CheckServerScreen::TearDown();
        mMachine.stop();
    }

    // The stored server as root reads it from the machine's file.
    std::string storedServer() const
    {
        return client::test::RootServiceMachine::get(mMachine.allUsersFile(), "General", "ServerAddress");
    }
    // The stage's log lines until now that hold `text`.
    size_t loggedLines(std::string const& text) const
    {
        std::vector<std::string> const lines = mStage->pending();
        return size_t(std::count_if(lines.begin(), lines.end(), [&](std::string const& line) {
            return line.rfind("log ", 0) == 0 && line.find(text) != std::string::npos;
        }));
    }
    // The lines of root's logs that hold `text`.
    size_t rootLogLines(std::string const& text) const
    {
        std::string const all = mMachine.rootLogs();
        size_t count = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }

    client::test::RootServiceMachine mMachine;
};

TEST_F(CheckServerOverRootService, TakingTheServerHasRootsServiceWriteItOrKeepsTheOldOneAndGoesOn)
{
    struct Case {
        char const* what;
        std::optional<uid_t> console; // the service's console user; none: no service runs
        bool written;
    };
    Case const cases[] = {
        { "the service writes for the console's user", client::test::testUserId(), true },
        { "the service refuses another user than the console's", 4242, false },
        { "no service answers", std::nullopt, false },
    };
    constexpr char cRefused[] = "the service did not write 'ServerAddress'";
    std::string const cServiceRefused = "[SharedSettings] refused user " + std::to_string(client::test::testUserId());
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // The machine's file as an installation left it: root's, readable by all.
        ASSERT_NO_FATAL_FAILURE(client::test::RootServiceMachine::set(
            mMachine.allUsersFile(), "General", "ServerAddress", "https://gate1.tavolux.net:443"));
        fs::permissions(mMachine.allUsersFile(), fs::perms(0644));
        if (c.console) {
            ASSERT_NO_FATAL_FAILURE(mMachine.start(*c.console));
        }
        std::vector<std::string> command = mMachine.environment();
        command.insert(command.end(), { HX_CHECK_SERVER_STAGE, "--machine" });
        ASSERT_NO_FATAL_FAILURE(startStage(command));

        enter("", "gate.quillaspark.net");
        ASSERT_TRUE(hx::test::eventually([] { return !desktop().windowId(cQuestionTitle).empty(); }, 15000));
        std::string const texts = clickAnswer("Übernehmen");
        EXPECT_NE(texts.find("Der Aufruf dieses Moduls stellt den Verbindungsserver von 'gate1.tavolux.net' zu "
                             "'gate.quillaspark.net' um."),
            std::string::npos)
            << "the stored server is the machine's: " << texts;
        EXPECT_TRUE(mStage->awaitLine("left to done")) << "1012 follows whatever the service does";

        if (c.written) {
            EXPECT_TRUE(hx::test::eventually([&] { return storedServer() == "https://gate.quillaspark.net:443/\n"; }))
                << storedServer();
        } else {
            EXPECT_TRUE(hx::test::eventually([&] { return loggedLines(cRefused) != 0; }, 30000))
                << ::testing::PrintToString(mStage->pending());
        }
        // Whatever else was to come has come by now.
        hx::test::sleepMs(1000);
        EXPECT_EQ(
            storedServer(), c.written ? "https://gate.quillaspark.net:443/\n" : "https://gate1.tavolux.net:443\n");
        EXPECT_EQ(client::test::RootServiceMachine::ownerAndMode(mMachine.allUsersFile()), "0 644\n")
            << "root's file stays root's";
        EXPECT_EQ(loggedLines(cRefused), c.written ? 0u : 1u) << ::testing::PrintToString(mStage->pending());
        CheckServerScreen::TearDown();
        // Its log is complete once it ended; it holds the runs before this one too.
        mMachine.stop();
        EXPECT_EQ(rootLogLines(cServiceRefused), c.written ? 0u : 1u) << "the service logs its refusal once";
    }
}

} // namespace
