// The close helper's questions as a person reads them through AT-SPI (stage/CloseHelperStage.cpp):
// for a request in each state that can come about, the title and text of the one question asked,
// "Nein" keeping the request and "Ja" closing the view; a request nobody need be asked about
// closes its view at once.
#include "DialogStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Named apart from the other screen tests' helpers, which a unity batch puts beside these.
namespace close_helper_screen {
namespace {

using application::test::desktop;
using hx::test::AccessibleItem;

constexpr char const* cStageName = "close_helper_stage";

// The reasons of creation as the request holds them.
constexpr int cByClient = 1;
constexpr int cBySupporter = 2;
constexpr int cForRemoteHost = 5;

class CloseHelperScreen : public application::test::DialogScreen {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_CLOSE_HELPER_STAGE));
        mStage = desktop().start({ HX_CLOSE_HELPER_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the close helper's stage did not start";
        mStage->take();
    }

    // What AT-SPI reads in the stage's window with this title once its buttons show.
    static std::vector<AccessibleItem> readQuestion(std::string const& title)
    {
        return hx::test::dialogItems(desktop(), cStageName, title);
    }
    // The titles of the stage's windows AT-SPI reads now.
    static std::vector<std::string> stageWindows()
    {
        std::vector<std::string> titles;
        for (AccessibleItem const& item : desktop().accessible(cStageName))
            if ((item.role == "dialog" || item.role == "frame") && item.showing)
                titles.push_back(item.window);
        return titles;
    }
    static std::string command(bool remote, bool transfers, bool client, int reason, bool finished)
    {
        auto const bit = [](bool on) { return on ? std::string("1") : std::string("0"); };
        return "close\t" + bit(remote) + "\t" + bit(transfers) + "\t" + bit(client) + "\t" + std::to_string(reason)
            + "\t" + bit(finished);
    }
};

std::string const cSummary = "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?";
std::string const cCloseModule = "Wollen Sie die Fernwartung verlassen und das Riduve-Rozav schließen?";
std::string const cOwnSummary
    = "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
      "anzeigen?";
std::string const cTransfers = "\nEs sind noch Dateiübertragungen aktiv!";

// In remote access: the question chosen by the transfers, whether it is the person's own case and
// whether it was started for the remote host. An own case is one the client created, a request
// for the remote host one the remote host's access created: no request is both.
TEST_F(CloseHelperScreen, InRemoteAccessEachRequestGetsTheQuestionOfItsState)
{
    struct Case {
        char const* what;
        bool transfers;
        bool client;
        int reason;
        std::string text;
        char const* answer;
    };
    Case const cases[] = {
        { "own case with transfers", true, true, cByClient, cOwnSummary + cTransfers, "Ja" },
        { "for the remote host with transfers", true, true, cForRemoteHost, cCloseModule + cTransfers, "Nein" },
        { "another's case with transfers", true, true, cBySupporter, cSummary + cTransfers, "Escape" },
        { "not the client's case, transfers", true, false, cByClient, cSummary + cTransfers, "Ja" },
        { "own case", false, true, cByClient, cOwnSummary, "Nein" },
        { "for the remote host", false, false, cForRemoteHost, cCloseModule, "Ja" },
        { "another's case", false, true, cBySupporter, cSummary, "Nein" },
        { "not the client's case", false, false, cByClient, cSummary, "Escape" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        open(command(true, c.transfers, c.client, c.reason, false));
        std::vector<AccessibleItem> const items = readQuestion("Fernwartung verlassen");
        EXPECT_EQ(texts(items, "label"), std::vector<std::string> { c.text }) << described(items);
        EXPECT_EQ(texts(items, "push button"), (std::vector<std::string> { "Ja", "Nein" }));
        EXPECT_EQ(stageWindows(), std::vector<std::string> { "Fernwartung verlassen" }) << "one question, no parent";
        std::string const answer = c.answer;
        if (answer == "Escape")
            keys("Fernwartung verlassen", "Escape");
        else
            press(items, answer);
        EXPECT_TRUE(gone("Fernwartung verlassen"));
        EXPECT_EQ(answers(), answer == "Ja" ? std::vector<std::string> { "closed view" } : std::vector<std::string> {});
    }
}

// Outside remote access only the client of an open request is asked; every other request closes
// its view without a question.
TEST_F(CloseHelperScreen, OutsideRemoteAccessOnlyTheClientOfAnOpenRequestIsAsked)
{
    open(command(false, true, true, cByClient, false));
    std::vector<AccessibleItem> const items = readQuestion("Supportfall abschließen");
    EXPECT_EQ(texts(items, "label"),
        std::vector<std::string> { "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?" })
        << described(items);
    EXPECT_EQ(texts(items, "push button"), (std::vector<std::string> { "Ja", "Nein" }));
    press(items, "Nein");
    EXPECT_TRUE(gone("Supportfall abschließen"));
    EXPECT_EQ(answers(), std::vector<std::string> {});

    open(command(false, false, true, cForRemoteHost, false));
    press(readQuestion("Supportfall abschließen"), "Ja");
    EXPECT_TRUE(gone("Supportfall abschließen"));
    EXPECT_EQ(answers(), std::vector<std::string> { "closed view" });

    struct Case {
        char const* what;
        bool client;
        bool finished;
    };
    for (Case const c :
        { Case { "a finished request", true, true }, Case { "somebody else's request", false, false } }) {
        SCOPED_TRACE(c.what);
        open(command(false, false, c.client, cByClient, c.finished));
        EXPECT_EQ(answers(), std::vector<std::string> { "closed view" });
        EXPECT_EQ(stageWindows(), std::vector<std::string> {}) << "no question";
    }
}

} // namespace
} // namespace close_helper_screen
