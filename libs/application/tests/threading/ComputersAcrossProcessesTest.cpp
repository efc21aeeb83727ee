// Two processes of this binary share a computer and a company's computer list through the local
// stand-in: A runs as the remote host, B as the customer module. Each has the program's own stack
// (an endpoint over the gateway's SOCKS5 forward, the RPC service, the key-value store and the
// server object repository behind an isolated facade that holds the program's role). They meet the
// test through files in a shared folder, so every wait is for an event; the test reads the store
// from outside with a JSON-RPC call, and checks it with jq and openssl.
#include "StandInFixtures.h"

#include "hx_test/LayerTimerRelease.h"

#include "domainmodel/ProductRole.h"
#include "domainmodel/authentication/AssignedComputers.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/computer/Computer.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace computers_across_processes {
namespace {

using application::dm::AssignedComputers;
using application::dm::CompanyAccount;
using application::dm::Computer;
using application::dm::ComputerIdentity;
using application::dm::Identity;
using application::dm::ServerDO;
using application::service::ServerDO_Repository;
using application::test::announce;
using application::test::awaitFile;
using application::test::jqOutput;
using application::test::RoleProcess;
using application::test::RolesAtStandIn;
using application::test::standInEntry;
namespace fs = std::filesystem;

int const cWaitMs = 60000;
char const* const cSuite = "ComputersAcrossProcesses";
std::string const cEntryKey = "AssignedComputer~Computer{TILDE}shared";

// A user that a program signs on; A's and B's differ by name.
class PlainUser : public application::dm::LoggedOnUser {
public:
    explicit PlainUser(std::string name)
        : mName(std::move(name))
    {
    }
    application::dm::UserIdentity userIdentity() const override
    {
        return application::dm::UserIdentity("LoggedOnUser~" + mName);
    }
    hx::threading::LOGON_SESSION_ID windowsSessionId() const override { return hx::threading::SessionId1; }
    application::dm::UAC_Level_State levelableState() const override { return application::dm::Levelable_by_Myself; }
    application::dm::WindowsSessionResourceIdentity resourceIdentity() const override
    {
        return application::dm::WindowsSessionResourceIdentity(std::string("WindowsSessionResource~").append(mName));
    }
    std::string logonName() const override { return mName; }
    // Signed on only; never published.
    void serialize(sl::Message&) const override { }

private:
    std::string mName;
};

TEST(ComputersAcrossProcesses, UsersPasswordAndListMeetAtTheStore)
{
    RolesAtStandIn roles;
    ASSERT_TRUE(roles.gateway.mServer.started()) << roles.gateway.mServer.startOutput();
    fs::path const& folder = roles.folder;
    std::string const& rpc = roles.rpc;

    hx::test::Peer a(roles.roleCommand(cSuite, "A"));
    ASSERT_TRUE(awaitFile(folder, "A.listed")) << hx::test::readFile(folder / "A.failed");
    EXPECT_EQ(hx::test::readFile(folder / "A.listed"), "unchanged") << "a second add wrote";

    // The list holds one entry for the computer: twelve elements, version 1.3, IO policy 17.
    std::string const list = standInEntry(rpc, "AssignedComputers~A1");
    EXPECT_EQ(
        jqOutput("[.[\"$type\"], (keys | map(select(startswith(\"AssignedComputer~\"))) | join(\",\"))] | join(\" \")",
            list),
        "AssignedComputers " + cEntryKey + "\n")
        << list;
    EXPECT_EQ(
        jqOutput(
            ".[\"" + cEntryKey + "\"] | fromjson | [(.[0] | length), .[0][0], .[0][1], .[0][6]] | join(\" \")", list),
        "12 1.3 Computer~shared 17\n")
        << list;

    hx::test::Peer b(roles.roleCommand(cSuite, "B"));
    ASSERT_TRUE(awaitFile(folder, "B.found")) << hx::test::readFile(folder / "B.failed");
    EXPECT_EQ(hx::test::readFile(folder / "B.found"), "no password: every check fails");

    // Both see both users' entries, each of ten elements and version 1.4.
    ASSERT_TRUE(awaitFile(folder, "A.both") && awaitFile(folder, "B.both"))
        << hx::test::readFile(folder / "A.failed") << hx::test::readFile(folder / "B.failed");
    std::string const computer = standInEntry(rpc, "Computer~shared");
    EXPECT_EQ(jqOutput("[to_entries[] | select(.key | startswith(\"TemporaryUserDescription~\")) | .value | fromjson"
                       " | .[0] | \"\\(length) \\(.[0]) \\(.[1])\"] | sort | join(\",\")",
                  computer),
        "10 1.4 LoggedOnUser~anna,10 1.4 LoggedOnUser~ben\n")
        << computer;

    // A's password checks in B; the digest is MD5 of the password followed by the salt.
    announce(folder, "password");
    ASSERT_TRUE(awaitFile(folder, "B.checked")) << hx::test::readFile(folder / "B.failed");
    EXPECT_EQ(hx::test::readFile(folder / "B.checked"), "right true, wrong false");
    std::string const pair = jqOutput(".pswd | fromjson | .[0][0] | join(\" \")", standInEntry(rpc, "Computer~shared"));
    std::string const digest = pair.substr(0, pair.find(' '));
    std::string const salt = pair.substr(pair.find(' ') + 1, 8);
    ASSERT_EQ(digest.size(), 32u) << pair;
    EXPECT_EQ(
        hx::test::runTool({ "openssl", "dgst", "-md5", "-r" }, { .input = "pw-A1" + salt }).out.substr(0, 32), digest);
    announce(folder, "password.again");
    ASSERT_TRUE(awaitFile(folder, "B.rechecked"));
    std::string const again = jqOutput(".pswd | fromjson | .[0][0][1]", standInEntry(rpc, "Computer~shared"));
    EXPECT_NE(again.substr(0, 8), salt) << "the same password stored again keeps its salt";
    EXPECT_EQ(hx::test::readFile(folder / "B.rechecked"), "right true");

    // A's entry leaves with A's connection and returns with it; so does the policy's force.
    announce(folder, "A.offline");
    EXPECT_TRUE(awaitFile(folder, "B.alone"));
    EXPECT_EQ(hx::test::readFile(folder / "B.alone"), "LoggedOnUser~ben allowed");
    announce(folder, "A.online");
    EXPECT_TRUE(awaitFile(folder, "B.again"));
    EXPECT_EQ(hx::test::readFile(folder / "B.again"), "2 forbidden");

    announce(folder, "stop");
    EXPECT_TRUE(a.exited(cWaitMs) && b.exited(cWaitMs));
    for (char const* role : { "A", "B" })
        EXPECT_FALSE(fs::exists(folder / (std::string(role) + ".failed")))
            << hx::test::readFile(folder / (std::string(role) + ".failed"));
}

// One process of the test above: its role, the shared folder, the SOCKS5 port and the JSON-RPC
// server's address come from the environment.
TEST(ComputersAcrossProcesses, DISABLED_Role)
{
    RoleProcess process;
    ASSERT_FALSE(process.role.empty());
    std::string const& role = process.role;
    bool const isA = role == "A";
    fs::path const& folder = process.folder;
    auto fail = [&](std::string const& why) { process.fail(why); };

    hx::test::Client& client = process.client;
    hx::test::ServicesOnClient& services = process.services;
    std::unique_ptr<application::service::DO_Repository> facade;
    std::unique_ptr<ServerDO_Repository> repo;
    client.run([&] {
        facade.reset(application::service::DO_Repository::createIsolated_Repository(services.repository.get()));
        facade->localRepo()->creator().registerType<application::dm::ProductRole>();
        facade->instance<application::dm::ProductRole>()->set(isA ? vorna::remoteHost : vorna::guest);
        repo = std::make_unique<ServerDO_Repository>(facade.get(), services.repository.get());
        repo->creator().registerType<Computer>();
        repo->creator().registerType<AssignedComputers>();
    });
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(hx::test::eventually([&] { return services.connected(); }, cWaitMs));

    // Runs `ask` on the client's thread until it answers true.
    auto until = [&](std::function<bool()> const& ask) {
        return hx::test::eventually(
            [&] {
                bool answer = false;
                client.run([&] { answer = ask(); });
                return answer;
            },
            cWaitMs);
    };
    auto sent = [&](SmartPtr<ServerDO> const& object) {
        return until([&] { return object && !object->changesNotYetSent(); });
    };
    // Finds or creates the server object of `identity`; null when that failed.
    auto obtain = [&](Identity const& identity, bool create) {
        SmartPtr<ServerDO> object;
        std::string error;
        client.run([&] {
            auto found = [&](SmartPtr<application::dm::DomainObject> const& made) {
                object = hx::smart_ptr::static_pointer_cast<ServerDO>(made);
            };
            auto failed = [&](hx::ErrorID code) { error = std::to_string(code); };
            if (create)
                repo->create(identity, "c1", found, failed);
            else
                repo->find_w_lockCode(identity, "c1", found, failed);
        });
        if (!until([&] { return object || !error.empty(); }) || !object)
            fail("no " + identity + ": " + error);
        return object;
    };

    SmartPtr<Computer> computer;
    SmartPtr<PlainUser> user;
    if (isA) {
        SmartPtr<ServerDO> const list = obtain(Identity("AssignedComputers~A1"), true);
        std::string again;
        if (list) {
            client.run([&] {
                SmartPtr<AssignedComputers> const computers
                    = hx::smart_ptr::static_pointer_cast<AssignedComputers>(list);
                SmartPtr<CompanyAccount> const account(new CompanyAccount());
                account->setIdentity("CompanyAccount~A1");
                computers->addComputerIfNew(ComputerIdentity("shared"), account);
                uint32_t const written = computers->currentTransaction();
                computers->addComputerIfNew(ComputerIdentity("Computer~shared"), account);
                again = computers->currentTransaction() == written ? "unchanged" : "written";
            });
            sent(list);
        }
        computer = hx::smart_ptr::static_pointer_cast<Computer>(obtain(Identity("Computer~shared"), true));
        announce(folder, "A.listed", again);
    } else {
        computer = hx::smart_ptr::static_pointer_cast<Computer>(obtain(Identity("Computer~shared"), false));
        bool none = false;
        client.run([&] {
            none = computer && !computer->isCorrectPassword("") && !computer->isCorrectPassword("pw-A1")
                && !computer->isCorrectPassword(std::pair<std::string, std::string>());
        });
        announce(folder, "B.found", none ? "no password: every check fails" : "a check passed");
    }
    if (computer) {
        user = new PlainUser(isA ? "anna" : "ben");
        client.run([&] { computer->signOn(SmartPtr<application::dm::LoggedOnUser>(user)); });
        auto entries = [&] {
            size_t count = 0;
            client.run([&] { count = computer->allUserDescriptions().size(); });
            return count;
        };
        if (until([&] { return computer->loggedOnUsersIdentities().size() == 2; }))
            announce(folder, role + ".both");
        else
            fail("saw " + std::to_string(entries()) + " user entries");

        if (isA) {
            awaitFile(folder, "password");
            client.run([&] {
                computer->accessPassword("pw-A1");
                computer->setRemoteAccessPolicy(Computer::RemoteAccessForbidden);
            });
            sent(computer);
            awaitFile(folder, "password.again");
            client.run([&] { computer->accessPassword("pw-A1"); });
            sent(computer);
            awaitFile(folder, "A.offline");
            client.setNetwork(false);
            awaitFile(folder, "A.online");
            client.setNetwork(true);
        } else {
            std::string first;
            if (until([&] { return computer->isCorrectPassword("pw-A1"); })) {
                client.run([&] { first = computer->accessPassword().second; });
                bool wrong = true;
                client.run([&] { wrong = computer->isCorrectPassword("PW-A1"); });
                announce(folder, "B.checked", std::string("right true, wrong ") + (wrong ? "true" : "false"));
            } else {
                fail("the password never checked");
            }
            if (until(
                    [&] { return computer->accessPassword().second != first && computer->isCorrectPassword("pw-A1"); }))
                announce(folder, "B.rechecked", "right true");
            auto policy = [&] { return computer->isForbidden() ? "forbidden" : "allowed"; };
            if (until([&] { return computer->allUserDescriptions().size() == 1; })) {
                std::string text;
                client.run([&] { text = computer->allUsersIdentities().front() + " " + policy(); });
                announce(folder, "B.alone", text);
            }
            if (until([&] { return computer->allUserDescriptions().size() == 2 && computer->isForbidden(); })) {
                std::string text;
                client.run([&] { text = std::to_string(computer->allUserDescriptions().size()) + " " + policy(); });
                announce(folder, "B.again", text);
            }
        }
    }
    awaitFile(folder, "stop");
    client.run([&] {
        if (computer)
            computer->signOff(SmartPtr<application::dm::LoggedOnUser>(user));
        computer = nullptr;
        repo.reset();
        facade.reset();
    });
}

} // namespace
} // namespace computers_across_processes
