// The server check at start over the real settings: which "gateway" options are taken silently,
// which move between the two services' gateways is asked about, how each answer (and each other
// way of closing the question) leads on, and that an answer after the state was left does nothing.
#include "StateHarness.h"

#include "applet/CheckServerChangeState.h"

#include "TrayModel.h"
#include "presentation/SettingsModel.h"
#include "presentation/ShownDialogs.h"

#include "command_line/commandLineInterface.h"
#include "domainmodel/Configuration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application;
using application::test::answer;
using application::test::shownDialog;
using application::test::shownText;
using client::test::ProbeState;
using client::test::StateHarness;

class CheckServerChangeStateTest : public client::test::WithApplication, public application::test::SettingsModelTest {
protected:
    // The state between a probe that enters it on DECISION_NO and the two probes it leaves for.
    void enter(std::vector<std::string> const& arguments)
    {
        std::vector<std::string> line { "tvx_client" };
        line.insert(line.end(), arguments.begin(), arguments.end());
        commandLine = std::make_unique<hx::commandLineInterface>(line);
        harness = std::make_unique<StateHarness>();
        state = CheckServerChangeState::createAndAddTo(harness->machine(), repository(), commandLine.get());
        harness->enteredBy<DECISION_NO>(*state);
        done = harness->leavesOn<DONE_EVENT>(*state, "done");
        quit = harness->leavesOn<QUIT_EVENT>(*state, "quit");
        gone = harness->leavesOn<LOST_RIGHT_TO_LIFE>(*state, "gone");
        harness->start();
        harness->post(AppEvent<DECISION_NO>::create());
    }
    void storeServer(char const* url) { settings->setServerAddress(dm::Url_w_SSH_Auth(std::string(url))); }
    std::string storedHost() { return settings->getServerAddress().server(); }

    std::unique_ptr<hx::commandLineInterface> commandLine;
    std::unique_ptr<StateHarness> harness;
    CheckServerChangeState* state = nullptr;
    ProbeState* done = nullptr;
    ProbeState* quit = nullptr;
    ProbeState* gone = nullptr;
};

TEST_F(CheckServerChangeStateTest, AServerThatIsNoMoveBetweenTheServicesIsTakenWithoutAQuestion)
{
    struct Row {
        char const* what;
        char const* stored;
        std::vector<std::string> arguments;
        char const* storedAfter;
    };
    std::vector<Row> const rows {
        { "no option", "https://gate1.tavolux.net:443", {}, "gate1.tavolux.net" },
        { "an empty option", "https://gate1.tavolux.net:443", { "--gateway", "" }, "gate1.tavolux.net" },
        { "the stored server", "https://gate.quillaspark.net:443", { "--gateway", "gate.quillaspark.net" },
            "gate.quillaspark.net" },
        { "another gateway of the same service", "https://gate1.tavolux.net:443", { "--gateway", "gate2.tavolux.net" },
            "gate2.tavolux.net" },
        { "any other host", "https://gate.quillaspark.net:443", { "--gateway", "https://gw.other.example:8443/x" },
            "gw.other.example" },
        { "no usable stored server and no option", "", {}, "gate1.tavolux.net" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        storeServer(row.stored);
        enter(row.arguments);
        EXPECT_TRUE(harness->in(*done));
        EXPECT_EQ(harness->count(DONE_EVENT), 1);
        EXPECT_EQ(shownDialog(), nullptr);
        EXPECT_EQ(storedHost(), row.storedAfter);
        EXPECT_EQ(settings->getServerAddress().getPortAsInt(), 443) << "a given port gives way to 443";
        harness.reset();
    }
}

TEST_F(CheckServerChangeStateTest, AMoveBetweenTheServicesIsAskedAboutAndEachAnswerLeadsOn)
{
    struct Row {
        char const* stored;
        char const* given;
        char const* storedHost;
        char const* givenHost;
        char const* answer; // a button's text, "Escape", or "close" for the window's close button
        bool goesOn; // DONE_EVENT, else QUIT_EVENT
        char const* storedAfter;
    };
    std::vector<Row> const rows {
        { "https://gate1.tavolux.net:443", "gate.quillaspark.net", "gate1.tavolux.net", "gate.quillaspark.net",
            "Übernehmen", true, "gate.quillaspark.net" },
        { "https://gate1.tavolux.net:443", "gate.quillaspark.net", "gate1.tavolux.net", "gate.quillaspark.net",
            "Beibehalten", true, "gate1.tavolux.net" },
        { "https://gate1.tavolux.net:443", "gate.quillaspark.net", "gate1.tavolux.net", "gate.quillaspark.net",
            "Abbrechen", false, "gate1.tavolux.net" },
        { "https://gate1.tavolux.net:443", "gate.quillaspark.net", "gate1.tavolux.net", "gate.quillaspark.net",
            "Escape", false, "gate1.tavolux.net" },
        { "https://gate1.tavolux.net:443", "gate.quillaspark.net", "gate1.tavolux.net", "gate.quillaspark.net", "close",
            false, "gate1.tavolux.net" },
        { "https://gate.quillaspark.net:443", "https://gate3.tavolux.net", "gate.quillaspark.net", "gate3.tavolux.net",
            "Übernehmen", true, "gate3.tavolux.net" },
        { "https://gate.quillaspark.net:443", "gate3.tavolux.net", "gate.quillaspark.net", "gate3.tavolux.net",
            "Abbrechen", false, "gate.quillaspark.net" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.given) + " / " + row.answer);
        storeServer(row.stored);
        enter({ "--gateway", row.given });
        EXPECT_TRUE(harness->in(*state)) << "waits for the answer";
        EXPECT_EQ(harness->count(DONE_EVENT) + harness->count(QUIT_EVENT), 0);
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Verbindungsserver wird geändert"));
        std::string const text = shownText(dialog).toStdString();
        EXPECT_NE(text.find(std::string("Der Aufruf dieses Moduls stellt den Verbindungsserver von '") + row.storedHost
                      + "' zu '" + row.givenHost + "' um.<br>"),
            std::string::npos)
            << text;
        if (std::string(row.answer) == "close")
            dialog->close();
        else
            answer(dialog, QString::fromUtf8(row.answer));
        harness->settle();
        EXPECT_TRUE(harness->in(row.goesOn ? *done : *quit));
        EXPECT_EQ(harness->count(DONE_EVENT), row.goesOn ? 1 : 0);
        EXPECT_EQ(harness->count(QUIT_EVENT), row.goesOn ? 0 : 1);
        EXPECT_EQ(this->storedHost(), row.storedAfter);
        EXPECT_EQ(shownDialog(), nullptr);
        harness.reset();
    }
}

TEST_F(CheckServerChangeStateTest, AnAnswerAfterTheStateWasLeftChangesNothing)
{
    storeServer("https://gate2.tavolux.net:443");
    enter({ "--gateway", "gate.quillaspark.net" });
    TVXbasicDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    harness->post(AppEvent<LOST_RIGHT_TO_LIFE>::create());
    ASSERT_TRUE(harness->in(*gone));
    answer(dialog, QString::fromUtf8("Übernehmen"));
    harness->settle();
    EXPECT_TRUE(harness->in(*gone));
    EXPECT_EQ(harness->count(DONE_EVENT), 0);
    EXPECT_EQ(storedHost(), "gate2.tavolux.net");
    uint32_t const kept = state->eventHistorySize();
    harness->post(AppEvent<UI_RESTORE>::create());
    EXPECT_EQ(state->eventHistorySize(), kept) << "the state's bus connection ends with its exit";
}

} // namespace
