// The steps of the supporter's "installRemoteHost" on the customer's computer during a session, as
// a person meets them: the program joins the peer's session and the person lets the supporter
// control; the supporter's call; the question over the in-session page; "Ja" and the progress
// dialog. Shared by the flows that serve a setup archive and the one that serves the Debian package.
#pragma once

#include "E2eFlow.h"
#include "E2eStep.h"
#include "E2eWorld.h"

#include "threading/UpdateModel.h"

#include "hx_test/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace e2e {

inline constexpr char const* cInstallQuestionTitle = "Installation des Rezevi-Zara";
inline constexpr char const* cInstallProgressTitle = "Installation des Dazedo-Dazar";
inline constexpr char const* cInstallQuestion = "Rita möchte auf diesem Rechner einen Rezevi-Zara installieren.";

using hx::test::AccessibleItem;

inline bool showsButton(std::vector<AccessibleItem> const& items, std::string const& window, std::string const& name)
{
    return std::any_of(items.begin(), items.end(), [&](AccessibleItem const& item) {
        return item.role == "push button" && item.name == name && item.window == window;
    });
}

inline AccessibleItem buttonOf(
    std::vector<AccessibleItem> const& items, std::string const& window, std::string const& name)
{
    for (AccessibleItem const& item : items)
        if (item.role == "push button" && item.name == name && item.window == window)
            return item;
    return {};
}

class InstallRemoteHostSteps : public E2eFlow {
protected:
    // The program joins a session the peer opens, the person consents to the access question and
    // the peer controls; the customer's user as the peer calls it, empty when any of it failed.
    std::string controlledSession(E2eStep& step)
    {
        std::vector<AccessibleItem> const start = shownWith("label", "Willkommen im Riduve-Rozav", 60000);
        EXPECT_NE(itemNamed(start, "label", "Willkommen im Riduve-Rozav").width, 0) << listed(start);
        step.recordShowing({ "Willkommen im Riduve-Rozav", "Starten" });
        PeerRequest const made = joiningBySessionId(step.file("border.png"), "request-with-session 1");
        if (made.session.empty())
            return {};
        std::vector<AccessibleItem> items
            = shownWhen([](auto const& shown) { return showsButton(shown, "Zugriffsanfrage", "Ja"); }, 60000);
        AccessibleItem const yes = buttonOf(items, "Zugriffsanfrage", "Ja");
        EXPECT_GT(yes.width, 0) << "no access question\n" << listed(items);
        step.recordShowing({ "Zugriffsanfrage", "Rita möchte mit dem Support beginnen. Stimmen Sie zu?", "Ja" });
        EXPECT_TRUE(desktop().click(yes));
        auto const controlled = [](std::vector<AccessibleItem> const& shown) {
            return std::any_of(shown.begin(), shown.end(),
                [](AccessibleItem const& item) { return item.description == "Ihr Supporter hat Fernzugriff"; });
        };
        items = shownWhen(controlled, 60000);
        EXPECT_TRUE(controlled(items)) << "the panel shows no control\n" << listed(items);
        step.recordShowing({ "Ihr Supporter hat Fernzugriff", "NOT-AUS (F12)" });
        // The request names the customer's user, whom the supporter calls.
        std::string user;
        std::string entry;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                entry = application::test::standInEntry(mWorld->rpc(), made.request);
                std::smatch found;
                if (!std::regex_search(entry, found, std::regex(R"re(([^"\\\s,\[\]]+/LoggedOnUser~[^"\\\s,\[\]]+))re")))
                    return false;
                user = found[1].str();
                return true;
            },
            30000))
            << entry;
        return HasFailure() ? std::string() : user;
    }

    // The supporter's call, not waited for: its ticket.
    std::string askToInstall(std::string const& user)
    {
        std::string const sent = mWorld->peer().call("send " + hx::test::TestPeer::encode(user) + " installRemoteHost "
            + hx::test::TestPeer::encode(
                "[[\"\",\"\",\"\"],[" + application::test::jsonText(mWorld->accountNumber()) + "]]"));
        EXPECT_EQ(sent.rfind("ok ", 0), 0u) << sent;
        return sent.rfind("ok ", 0) == 0 ? sent.substr(3) : std::string();
    }
    std::string answerTo(std::string const& ticket)
    {
        return application::test::peerOutcome(mWorld->peer().call("answer " + ticket));
    }

    // The question as it stands over the in-session page; its items. Recorded in `step`.
    std::vector<AccessibleItem> question(E2eStep& step)
    {
        std::vector<AccessibleItem> const items
            = shownWhen([](auto const& shown) { return showsButton(shown, cInstallQuestionTitle, "Nein"); });
        EXPECT_TRUE(showsButton(items, cInstallQuestionTitle, "Ja")) << listed(items);
        EXPECT_TRUE(showsButton(items, cInstallQuestionTitle, "Nein")) << listed(items);
        EXPECT_NE(itemNamed(items, "label", cInstallQuestion).width, 0) << listed(items);
        step.recordShowing({ cInstallQuestionTitle, cInstallQuestion, "Ja", "Nein" });
        return items;
    }
    // "Ja" to the question; the progress dialog's items once it shows.
    std::vector<AccessibleItem> consented(E2eStep& step)
    {
        std::vector<AccessibleItem> items = question(step);
        EXPECT_TRUE(desktop().click(buttonOf(items, cInstallQuestionTitle, "Ja")));
        items = shownWhen([](auto const& shown) { return showsButton(shown, cInstallProgressTitle, "Abbrechen"); });
        EXPECT_TRUE(showsButton(items, cInstallProgressTitle, "Abbrechen")) << "no progress dialog\n" << listed(items);
        step.recordShowing({ cInstallProgressTitle, "Abbrechen" });
        return items;
    }
    bool progressShown()
    {
        std::vector<AccessibleItem> const items = mWorld->shownItems();
        return std::any_of(items.begin(), items.end(),
            [](AccessibleItem const& item) { return item.window == cInstallProgressTitle; });
    }
};

} // namespace e2e
