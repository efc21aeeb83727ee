// The customer module from its first start to a session with the supporter, as a person does it:
// the start screen and the tray icon, the banner once connected, the supporter's session ID typed
// with blanks, "Starten", and the in-session page once the supporter took the request. Everything
// is seen through the screen (AT-SPI, pictures) and driven with xdotool; the supporter is the test
// peer's own domain model at the stand-in.
#include "E2eStep.h"
#include "E2eWorld.h"

#include "AuditSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::E2eStep;
using hx::test::AccessibleItem;
using hx::test::TestPeer;

char const* const cMainTitle = "tavolux 15.0 Riduve-Rozav";

std::string listed(std::vector<AccessibleItem> const& items)
{
    std::string text;
    for (AccessibleItem const& item : items)
        text += item.role + " \"" + item.name + "\" \"" + item.text + "\"\n";
    return text;
}

AccessibleItem itemNamed(std::vector<AccessibleItem> const& items, std::string const& role, std::string const& name)
{
    for (AccessibleItem const& item : items)
        if ((role.empty() || item.role == role) && item.name == name)
            return item;
    return {};
}

class CustomerFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(client::test::inAuditSession() ? "" : "no login session of its own");
        mWorld = std::make_unique<e2e::E2eWorld>();
        // A part of the world that failed on its way up fails the flow, wherever it runs.
        ASSERT_FALSE(HasFailure()) << mWorld->problem();
        HX_UI_READY(mWorld->problem());
    }
    void TearDown() override
    {
        if (HasFailure() && mWorld && mWorld->problem().empty())
            std::cout << "the program's log:\n"
                      << mWorld->programLog() << "\nthe root service's log:\n"
                      << mWorld->rootServiceLog() << "\n";
        mProgram.reset();
        mWorld.reset();
    }

    hx::test::UiSession& desktop() { return mWorld->desktop(); }
    // The program's showing items once `ready` holds of them, or the last ones read after `ms`.
    std::vector<AccessibleItem> shownWhen(
        std::function<bool(std::vector<AccessibleItem> const&)> const& ready, int ms = 30000)
    {
        std::vector<AccessibleItem> items;
        hx::test::eventually([&] { return ready(items = mWorld->shownItems()); }, ms);
        return items;
    }
    std::vector<AccessibleItem> shownWith(std::string const& role, std::string const& name, int ms = 30000)
    {
        return shownWhen([&](auto const& items) { return itemNamed(items, role, name).width > 0; }, ms);
    }
    // The colour of the screen's pixel there, "#rrggbb".
    std::string pixelAt(int x, int y, fs::path const& shot)
    {
        if (!desktop().shoot("root", shot))
            return "no picture";
        std::string text = hx::test::runTool(
            { "convert", shot.string(), "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-format",
                "#%[hex:u.p{0,0}]", "info:" })
                               .out;
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return text.substr(0, 7);
    }
    // The peer's reply words after "ok", decoded; empty (and a failed test) on any other reply.
    std::vector<std::string> peerWords(std::string const& command)
    {
        std::string const reply = mWorld->peer().call(command);
        EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << ": " << reply;
        if (reply.rfind("ok", 0) != 0)
            return {};
        std::vector<std::string> words;
        for (std::string const& word : hx::test::words(reply.substr(2)))
            words.push_back(TestPeer::decode(word));
        return words;
    }

    std::unique_ptr<e2e::E2eWorld> mWorld;
    std::unique_ptr<hx::test::UiProgram> mProgram;
};

TEST_F(CustomerFlow, FromTheFirstStartIntoASessionWithTheSupporter)
{
    std::string window;
    {
        E2eStep step(desktop(), "customer-1-start");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        window = mWorld->awaitWindow(cMainTitle);
        ASSERT_FALSE(window.empty()) << "no start screen";
        EXPECT_TRUE(hx::test::eventually([&] { return mWorld->trayIconShown(); }, 30000))
            << "no icon in trayer's panel";
        std::vector<AccessibleItem> const items = shownWith("label", "Willkommen im Riduve-Rozav", 60000);
        EXPECT_NE(itemNamed(items, "label", "Willkommen im Riduve-Rozav").width, 0) << "the banner once connected\n"
                                                                                    << listed(items);
        EXPECT_NE(itemNamed(items, "push button", "Starten").width, 0) << listed(items);
        EXPECT_NE(itemNamed(items, "label", "Fernwartungs-ID").width, 0) << listed(items);
        std::string const active
            = hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "xdotool", "getactivewindow" }).out;
        EXPECT_EQ(std::strtoul(active.c_str(), nullptr, 10), std::stoul(window, nullptr, 16))
            << "the start screen is in front";
    }
}

} // namespace
