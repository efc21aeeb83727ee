#include "E2eFlow.h"

#include "AuditSession.h"

#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"

#include <iostream>

namespace e2e {

using hx::test::AccessibleItem;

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

void E2eFlow::SetUp()
{
    HX_UI_READY(client::test::inAuditSession() ? "" : "no login session of its own");
    mWorld = std::make_unique<E2eWorld>();
    // A part of the world that failed on its way up fails the flow, wherever it runs.
    ASSERT_FALSE(HasFailure()) << mWorld->problem();
    HX_UI_READY(mWorld->problem());
}

void E2eFlow::TearDown()
{
    if (HasFailure() && mWorld && mWorld->problem().empty())
        std::cout << "the program's log:\n"
                  << mWorld->programLog() << "\nthe root service's log:\n"
                  << mWorld->rootServiceLog() << "\n";
    mProgram.reset();
    mWorld.reset();
}

std::vector<AccessibleItem> E2eFlow::shownWhen(
    std::function<bool(std::vector<AccessibleItem> const&)> const& ready, int ms)
{
    std::vector<AccessibleItem> items;
    hx::test::eventually([&] { return ready(items = mWorld->shownItems()); }, ms);
    return items;
}

std::vector<AccessibleItem> E2eFlow::shownWith(std::string const& role, std::string const& name, int ms)
{
    return shownWhen([&](auto const& items) { return itemNamed(items, role, name).width > 0; }, ms);
}

std::vector<std::string> E2eFlow::peerWords(std::string const& command)
{
    std::string const reply = mWorld->peer().call(command);
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << ": " << reply;
    if (reply.rfind("ok", 0) != 0)
        return {};
    std::vector<std::string> words;
    for (std::string const& word : hx::test::words(reply.substr(2)))
        words.push_back(hx::test::TestPeer::decode(word));
    return words;
}

} // namespace e2e
