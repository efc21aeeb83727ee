// Processes of this binary announce their supporters in one company account at the local stand-in,
// and one of them is killed: no logoff, its connection just ends with it. The test keeps its own
// endpoint as a third view. The roles and the test meet through files in a shared folder: the test
// names the supporters a role must see, the role answers once it sees them; the account's entry is
// read from outside through the stand-in's JSON-RPC port and jq.
#include "AccountOnClient.h"
#include "StandInFixtures.h"

#include "hx_test/LayerTimerRelease.h"

#include "network/CompanyProperties.h"
#include "network/SupporterDescriptionValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace supporters_across_processes {
namespace {

using application::test::AccountOnClient;
using application::test::announce;
using application::test::awaitFile;
using application::test::RoleProcess;
using application::test::RolesAtStandIn;
using hx::test::eventually;
namespace fs = std::filesystem;

int const cWaitMs = 60000;
// How long a killed process's supporter may stay in the others' view: the stand-in drops it when
// the connection closes, which the kernel does at once for a killed process.
int const cLeaveMs = 15000;
char const* const cSuite = "SupportersAcrossProcesses";
std::string const cAccount = "CompanyAccount~A1";

std::string emailOf(std::string const& role)
{
    return std::string(1, char(std::tolower(static_cast<unsigned char>(role[0])))) + "@acme.example";
}

// Sorted, one a line: views and the store's entry compare in this form.
std::string lines(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    std::string text;
    for (std::string const& item : items)
        text += item + "\n";
    return text;
}

// A known-supporters line ("e-mail " each) as its first address, "|", then the rest sorted: the
// registered one leads, the announced ones follow in the store's order.
std::string firstThenSorted(std::string const& known)
{
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t blank; (blank = known.find(' ', start)) != std::string::npos; start = blank + 1)
        words.push_back(known.substr(start, blank - start));
    if (words.empty())
        return "";
    std::string const first = words.front();
    words.erase(words.begin());
    std::sort(words.begin(), words.end());
    std::string text = first + " |";
    for (std::string const& word : words)
        text += " " + word;
    return text;
}

struct SupportersAcrossProcessesTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(roles.gateway.mServer.started()) << roles.gateway.mServer.startOutput();
        ASSERT_TRUE(side.connected);
        hx::test::Outcomes outcomes;
        account.reachAccount(true, outcomes);
        ASSERT_TRUE(outcomes.reach(1));
        ASSERT_EQ(outcomes.lines(), std::vector<std::string> { "account " + cAccount });
        side.client.run([&] {
            SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties());
            properties->mSupporters = { SmartPtr<service::SupporterDescriptionValue>(
                new service::SupporterDescriptionValue("Rita", "r@acme.example", "", service::supporterAdmin)) };
            account.account->set(properties);
        });
        ASSERT_TRUE(eventually([&] { return !side.on<bool>([&] { return account.account->changesNotYetSent(); }); }));
    }
    // Starts role `role` and returns its supporter's address, empty when it announced none.
    std::string start(std::unique_ptr<hx::test::Peer>& peer, std::string const& role)
    {
        peer = std::make_unique<hx::test::Peer>(roles.roleCommand(cSuite, role.c_str()));
        if (!awaitFile(roles.folder, role + ".address"))
            return "";
        return hx::test::readFile(roles.folder / (role + ".address"));
    }
    // Asks `role` to see exactly `view`; its known supporters once it does, within `ms`.
    std::string seen(std::string const& role, int step, std::string const& view, int ms = cWaitMs)
    {
        std::string const name = role + ".seen" + std::to_string(step);
        announce(roles.folder, role + ".expect" + std::to_string(step), view);
        return awaitFile(roles.folder, name, ms) ? firstThenSorted(hx::test::readFile(roles.folder / name))
                                                 : "unseen: " + hx::test::readFile(roles.folder / (role + ".failed"));
    }
    std::string ownView() { return lines(account.availableSupporters()); }
    // The values of the entry's "Supporter~" keys as the store holds them.
    std::string storeView()
    {
        std::string const entry = application::test::standInEntry(roles.rpc, cAccount);
        return application::test::jqOutput(
            "[to_entries[] | select(.key | startswith(\"Supporter~\")) | .value] | sort | .[]", entry);
    }
    // SIGKILL, then reaped: the connection ends without a logoff.
    static bool kill(std::unique_ptr<hx::test::Peer>& peer)
    {
        return ::kill(peer->pid(), SIGKILL) == 0 && peer->exited(cWaitMs);
    }

    RolesAtStandIn roles;
    application::test::StandInSide side { roles.gateway };
    AccountOnClient account { side.client, *side.services };
};

TEST_F(SupportersAcrossProcessesTest, EachSeesTheOthersSupporterUntilThatProcessIsKilled)
{
    std::unique_ptr<hx::test::Peer> a;
    std::unique_ptr<hx::test::Peer> b;
    std::string const addressA = start(a, "A");
    std::string const addressB = start(b, "B");
    ASSERT_FALSE(addressA.empty() || addressB.empty())
        << hx::test::readFile(roles.folder / "A.failed") << hx::test::readFile(roles.folder / "B.failed");
    ASSERT_NE(addressA, addressB);

    std::string const both = lines({ addressA, addressB });
    EXPECT_EQ(seen("A", 1, both), "r@acme.example | a@acme.example b@acme.example");
    EXPECT_EQ(seen("B", 1, both), "r@acme.example | a@acme.example b@acme.example");
    EXPECT_TRUE(eventually([&] { return ownView() == both; })) << ownView();
    EXPECT_EQ(storeView(), both);

    ASSERT_TRUE(kill(b));
    EXPECT_EQ(seen("A", 2, lines({ addressA }), cLeaveMs), "r@acme.example | a@acme.example");
    EXPECT_TRUE(eventually([&] { return ownView() == lines({ addressA }); }, cLeaveMs)) << ownView();
    EXPECT_EQ(storeView(), lines({ addressA }));

    // The other way round: a new process sees A's supporter, and keeps its own once A is killed.
    std::unique_ptr<hx::test::Peer> c;
    std::string const addressC = start(c, "C");
    ASSERT_FALSE(addressC.empty()) << hx::test::readFile(roles.folder / "C.failed");
    std::string const again = lines({ addressA, addressC });
    EXPECT_EQ(seen("C", 1, again), "r@acme.example | a@acme.example c@acme.example");
    EXPECT_EQ(seen("A", 3, again), "r@acme.example | a@acme.example c@acme.example");

    ASSERT_TRUE(kill(a));
    EXPECT_EQ(seen("C", 2, lines({ addressC }), cLeaveMs), "r@acme.example | c@acme.example");
    EXPECT_TRUE(eventually([&] { return ownView() == lines({ addressC }); }, cLeaveMs)) << ownView();
    EXPECT_EQ(storeView(), lines({ addressC }));

    announce(roles.folder, "stop");
    EXPECT_TRUE(c->exited(cWaitMs));
    for (char const* role : { "A", "B", "C" })
        EXPECT_FALSE(fs::exists(roles.folder / (std::string(role) + ".failed")))
            << hx::test::readFile(roles.folder / (std::string(role) + ".failed"));
}

// One process of the test above: it finds the account, announces its supporter, then sees what the
// test names step by step until "stop". Role, folder, SOCKS5 port and JSON-RPC address come from
// the environment.
TEST(SupportersAcrossProcesses, DISABLED_Role)
{
    RoleProcess process;
    ASSERT_FALSE(process.role.empty());
    std::string const& role = process.role;
    fs::path const& folder = process.folder;
    AccountOnClient account(process.client, process.services);
    ASSERT_TRUE(process.client.connect());
    ASSERT_TRUE(eventually([&] { return process.services.connected(); }, cWaitMs));

    hx::test::Outcomes outcomes;
    account.reachAccount(false, outcomes);
    if (!outcomes.reach(1, cWaitMs) || outcomes.lines()[0] != "account " + cAccount) {
        process.fail("no account: " + (outcomes.count() ? outcomes.lines()[0] : std::string("no answer")));
        return;
    }
    account.announce("Supporter " + role, emailOf(role));
    std::string address;
    process.client.run([&] { address = account.supporter->getAddr(); });
    announce(folder, role + ".address", address);

    for (int step = 1;; ++step) {
        std::string const expect = role + ".expect" + std::to_string(step);
        auto const asked = [&] { return fs::exists(folder / expect) || fs::exists(folder / "stop"); };
        if (!eventually(asked, 10 * cWaitMs) || !fs::exists(folder / expect))
            break;
        std::string const wanted = hx::test::readFile(folder / expect);
        if (!eventually([&] { return lines(account.availableSupporters()) == wanted; }, cWaitMs)) {
            process.fail("step " + std::to_string(step) + " sees " + lines(account.availableSupporters()));
            break;
        }
        hx::test::Outcomes known;
        account.knownSupporters(known);
        if (!known.reach(1, cWaitMs)) {
            process.fail("step " + std::to_string(step) + ": no known supporters");
            break;
        }
        announce(folder, role + ".seen" + std::to_string(step), known.lines()[0]);
    }
}

} // namespace
} // namespace supporters_across_processes
