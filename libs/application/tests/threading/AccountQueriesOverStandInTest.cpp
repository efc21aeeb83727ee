// The facade's account, computer and user queries against the local stand-in: two endpoints, each
// with its own services and connected facade on its own thread, as two processes have them. What a
// peer would write (a computer's user entries, support requests, accounts) a checker of our own
// writes at the stand-in with python's socket and json, and reads back for jq.
#include "StandInFixtures.h"

#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/ServiceTestPeers.h"
#include "hx_test/TestSupport.h"

#include "domainmodel/LocalWindowsSessionResource.h"
#include "domainmodel/authentication/AssignedComputers.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalComputer.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/Supporter.h"
#include "network/AuthService.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "presentation/Message.h"
#include "service/ComputerFactory.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServerDO_Repository.h"
#include "vorna/VersionInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace account_queries_over_stand_in {
namespace {

using application::dm::CompanyAccount;
using application::dm::Computer;
using application::dm::ComputerInquiries;
using application::dm::DomainObject;
using application::dm::Identity;
using application::dm::InquiriesImpl;
using application::dm::Inquiry;
using application::service::DO_Repository;
using application::service::OnError;
using application::test::jsonText;
using application::test::ownerEntry;
using hx::test::eventually;
using Fields = std::vector<std::pair<std::string, std::string>>;

// A user that publishes the address of its login session's resource.
class StandInUser : public application::dm::LoggedOnUser {
public:
    application::dm::UserIdentity userIdentity() const override { return application::dm::UserIdentity(getAddr()); }
    hx::threading::LOGON_SESSION_ID windowsSessionId() const override { return hx::threading::SessionId1; }
    application::dm::UAC_Level_State levelableState() const override { return application::dm::Levelable_by_Myself; }
    application::dm::WindowsSessionResourceIdentity resourceIdentity() const override
    {
        return application::dm::WindowsSessionResourceIdentity(mResource);
    }
    std::string logonName() const override { return "logon"; }
    using LoggedOnUser::set;
    void set(std::string const& resource) { mResource = resource; }
    void serialize(sl::Message& message) const override
    {
        sl::Message::WriteComplexType record(message, "User");
        message.WriteString(mResource);
    }
    application::dm::DistributedDO_Base* deserialize(sl::Message& message) override
    {
        sl::Message::ReadComplexType record(message);
        message.ReadString(mResource);
        return this;
    }
    // Its own form whatever the writer's version.
    application::dm::DistributedDO_Base* deserialize(sl::Message& message, vorna::VersionInfo const&) override
    {
        return deserialize(message);
    }

private:
    std::string mResource;
};

// One side: an endpoint through the gateway, the services over it and a connected facade, all on
// the endpoint's thread.
struct QuerySide : application::test::StandInSide {
    explicit QuerySide(hx::test::GatewaySocks& gateway)
        : StandInSide(gateway)
    {
        client.run([&] {
            services->repository->registerType<::service::AuthService>();
            facade.reset(DO_Repository::createConnected_Repository(services->repository.get()));
            facade->localRepo()->creator().registerType<application::dm::AuthenticationImpl>();
            facade->localRepo()->creator().registerType<application::dm::LocalWindowsSessionResource>();
            auto& server = facade->serverDO_Repo()->creator();
            server.registerType<CompanyAccount>();
            server.registerType<application::dm::CompanyAccountName>();
            server.registerType<application::dm::AssignedComputers>();
            server.registerType<application::dm::InquiriesArchive>();
            server.registerType<Computer>();
            server.registerType<InquiriesImpl>();
            server.registerType<Inquiry>();
            server.registerType<application::dm::SessionName>();
            auto& distributed = facade->distributedDO_Repo()->creator();
            distributed.registerType<application::dm::Supporter>();
            distributed.registerType<application::dm::ConsoleUser>();
            distributed.registerType<StandInUser>();
            distributed.registerType<application::dm::WindowsSessionResourceImpl>();
        });
    }
    ~QuerySide()
    {
        client.run([&] {
            published.clear();
            kept.clear();
            facade.reset();
        });
    }
    // Publishes a distributed object made by `make`, kept; its address.
    std::string publish(std::function<SmartPtr<application::dm::DistributedDO_Base>(DO_Repository&)> const& make)
    {
        std::string address;
        client.run([&] {
            published.push_back(make(*facade));
            address = published.back()->getAddr();
        });
        return address;
    }
    // A found object kept on this side: its identity and type.
    template <class T> std::function<void(SmartPtr<T> const&)> keep(hx::test::Outcomes& outcomes)
    {
        return [this, &outcomes](SmartPtr<T> const& object) {
            kept.push_back(object);
            outcomes.add("found " + object->getIdentity() + " " + object->getType());
        };
    }
    static OnError failed(hx::test::Outcomes& outcomes)
    {
        return [&outcomes](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); };
    }
    template <class T> SmartPtr<T> last() const { return hx::smart_ptr::dynamic_pointer_cast<T>(kept.back()); }
    // Logs this side's login object in with the stand-in's account; whether it answered success.
    bool login(std::string const& password)
    {
        return first([&](hx::test::Outcomes& o) {
            facade->instance<application::dm::Authentication>()->login_wAccount("supporter@devserver.test", password,
                [&o](hx::ErrorID error) { o.add("login " + std::to_string(int(error))); });
        }) == "login 0";
    }
    application::dm::Authentication& authentication() const
    {
        return *facade->instance<application::dm::Authentication>();
    }

    std::unique_ptr<DO_Repository> facade;
    std::vector<SmartPtr<application::dm::DistributedDO_Base>> published;
    std::vector<SmartPtr<DomainObject>> kept;
};

SmartPtr<CompanyAccount> account(std::string const& identity)
{
    SmartPtr<CompanyAccount> made(new CompanyAccount());
    made->setIdentity(identity);
    return made;
}

struct AccountQueriesOverStandInTest : testing::Test {
    // One call at the stand-in's JSON-RPC port with the params as JSON; the reply's result as JSON.
    std::string call(std::string const& method, std::string const& params)
    {
        std::string const reply
            = application::test::standInCall(gateway.mServer.settings["DEVSERVER_RPC"], method, params);
        if (reply == "checker failed")
            return reply;
        std::string result = hx::test::runTool({ "jq", "-c", ".result" }, { .input = reply }).out;
        while (!result.empty() && result.back() == '\n')
            result.pop_back();
        return result;
    }
    // Writes a server object's entry as a peer does: its type, version and keys.
    void write(std::string const& key, std::string const& type, Fields const& fields)
    {
        std::string entry = "[[\"$type\"," + jsonText(type) + "],[\"$version\",\"1.0\"]";
        for (auto const& [name, value] : fields)
            entry += ",[" + jsonText(name) + "," + jsonText(value) + "]";
        ASSERT_EQ(call("kvs::combine", "[" + jsonText(key) + "," + entry + "]]"), "[]");
    }
    // jq's answer to `filter` over the stored entry as one object; "none" without an entry.
    std::string query(std::string const& key, std::string const& filter)
    {
        std::string text = hx::test::runTool(
            { "jq", "-r",
                "if (.[0] // []) == [] then \"none\" else .[0] | map({(.[0]): .[1]}) | add | " + filter + " end" },
            { call("kvs::get", "[" + jsonText(key) + "]") })
                               .out;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    // A published object's address once the store holds it.
    std::string stored(std::string const& address)
    {
        EXPECT_TRUE(eventually([&] { return call("kvs::get", "[" + jsonText(address) + "]") != "[[]]"; }));
        return address;
    }

    // The stand-in's account password, drawn at its start.
    std::string password()
    {
        return application::test::withoutLineEnd(application::test::jqOutput(
            ".accounts[0].password", hx::test::readFile(gateway.mServer.settings["DEVSERVER_ACCOUNTS_FILE"])));
    }

    hx::test::GatewaySocks gateway;
    QuerySide a { gateway };
    QuerySide b { gateway };
};

// A user entry of a computer as a signing-on program writes it.
std::string userEntry(std::string const& user)
{
    return "[[\"1.4\"," + jsonText(user)
        + ",\"WindowsSessionResource~x\",0,1,\"LoggedOnUser\",\"logon\",\"guest\",4242,\"2023-11-14T22:13:20:250Z\"]]";
}

TEST_F(AccountQueriesOverStandInTest, OnlyTheUserWhoseResourceIsPublishedIsPaired)
{
    ASSERT_TRUE(a.connected && b.connected);
    std::string const resource = stored(a.publish(
        [](DO_Repository& facade) { return facade.createDistributed<application::dm::WindowsSessionResourceImpl>(); }));
    std::string const withResource
        = stored(a.publish([&](DO_Repository& facade) { return facade.createDistributed<StandInUser>(resource); }));
    std::string const unpublished = a.services->home() + "/WindowsSessionResource~99";
    std::string const without
        = stored(a.publish([&](DO_Repository& facade) { return facade.createDistributed<StandInUser>(unpublished); }));
    ASSERT_NO_FATAL_FAILURE(write("Computer~pc1", "Computer",
        { { "TemporaryUserDescription~1", userEntry(withResource) },
            { "TemporaryUserDescription~2", userEntry(without) } }));

    using hx::test::Outcomes;
    ASSERT_EQ(b.first([&](Outcomes& o) {
        b.facade->findComputer(Identity("Computer~pc1"), b.keep<Computer>(o), b.failed(o));
    }),
        "found Computer~pc1 Computer");
    SmartPtr<Computer> const computer = b.last<Computer>();
    EXPECT_EQ(b.first([&](Outcomes& o) {
        b.facade->findUserWithResourcesByComputer(
            computer,
            [&o](DO_Repository::UsersWithResources const& found) {
                std::string line = "pairs";
                for (DO_Repository::UserWithResource const& pair : *found)
                    line.append(1, ' ').append(pair.first->getAddr()).append(1, '=').append(pair.second->getAddr());
                o.add(line);
            },
            b.failed(o));
    }),
        "pairs " + withResource + "=" + resource);
}

TEST_F(AccountQueriesOverStandInTest, AnAccountsInquiryListIsCreatedOnceAndThenFound)
{
    ASSERT_TRUE(a.connected && b.connected);
    using hx::test::Outcomes;
    auto const findOrCreate = [](QuerySide& side, std::string const& identity) {
        return side.first([&](Outcomes& o) {
            side.facade->findOrCreateInquiriesFromCompanyAccount(
                account(identity), side.keep<DomainObject>(o), side.failed(o));
        });
    };
    EXPECT_EQ(query("Inquiries~A1", "."), "none");
    EXPECT_EQ(findOrCreate(a, "CompanyAccount~A1"), "found Inquiries~A1 Inquiries");
    EXPECT_EQ(query("Inquiries~A1", ".[\"$type\"]"), "Inquiries");
    // A peer's mark in the list shows that B gets this very list and that nothing replaced it.
    ASSERT_NO_FATAL_FAILURE(write("Inquiries~A1", "Inquiries", { { "mark", "kept" } }));
    EXPECT_EQ(findOrCreate(b, "CompanyAccount~A1"), "found Inquiries~A1 Inquiries");
    b.client.run([&] { EXPECT_EQ(b.last<application::dm::ServerDO>()->get("mark"), "kept"); });
    EXPECT_EQ(query("Inquiries~A1", ".mark"), "kept");
    EXPECT_EQ(findOrCreate(b, "CompanyAccount~A~2"), "found Inquiries~A{TILDE}2 Inquiries");
    EXPECT_EQ(query("Inquiries~A{TILDE}2", ".[\"$type\"]"), "Inquiries");
}

// Each of an account's lists is made only where the store has no entry: an entry that does not
// read as the list (another writer's class under its key) is reported and left as it was.
TEST_F(AccountQueriesOverStandInTest, AnAccountsListsAreMadeOnlyWhereTheStoreHasNone)
{
    ASSERT_TRUE(a.connected);
    using FindOrCreate
        = void (DO_Repository::*)(SmartPtr<CompanyAccount> const&, DO_Repository::OnFound const&, OnError const&);
    struct Row {
        FindOrCreate findOrCreate;
        char const* list;
        char const* type;
        bool occupied; // a "Computer" entry with a mark stands under the list's key
    } const rows[] = {
        { &DO_Repository::findOrCreateInquiriesFromCompanyAccount, "Inquiries", "Inquiries", false },
        { &DO_Repository::findOrCreateInquiriesFromCompanyAccount, "Inquiries", "Inquiries", true },
        { &DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccount, "InquiriesArchive", "InquiriesArchive",
            false },
        { &DO_Repository::findOrCreateInquiriesArchiveFromCompanyAccount, "InquiriesArchive", "InquiriesArchive",
            true },
        { &DO_Repository::findOrCreateAssignedComputersFromCompanyAccount, "AssignedComputers", "AssignedComputers",
            false },
        { &DO_Repository::findOrCreateAssignedComputersFromCompanyAccount, "AssignedComputers", "AssignedComputers",
            true },
    };
    int n = 0;
    for (Row const& row : rows) {
        std::string const name = "L" + std::to_string(++n);
        std::string const key = std::string(row.list) + "~" + name;
        SCOPED_TRACE(key + (row.occupied ? " occupied" : " missing"));
        if (row.occupied) {
            ASSERT_NO_FATAL_FAILURE(write(key, "Computer", { { "mark", "kept" } }));
        }
        size_t atOnce = 0;
        std::string const answer = a.first(
            [&](hx::test::Outcomes& o) {
                (a.facade.get()->*row.findOrCreate)(
                    account("CompanyAccount~" + name), a.keep<DomainObject>(o), a.failed(o));
            },
            &atOnce);
        EXPECT_EQ(atOnce, 0u);
        if (row.occupied) {
            EXPECT_EQ(answer, "error " + std::to_string(int(hx::sl_WrongType)));
            EXPECT_EQ(query(key, "[.\"$type\", .mark] | join(\" \")"), "Computer kept");
        } else {
            EXPECT_EQ(answer, "found " + key + " " + row.type);
            EXPECT_EQ(query(key, ".[\"$type\"]"), row.type);
        }
    }
}

TEST_F(AccountQueriesOverStandInTest, AComputersInquiryListIsCreatedAndDeliveredToBoth)
{
    ASSERT_TRUE(a.connected && b.connected);
    using hx::test::Outcomes;
    ASSERT_NO_FATAL_FAILURE(write("Computer~pc3", "Computer", {}));
    EXPECT_EQ(b.first([&](Outcomes& o) {
        b.facade->findComputer(Identity("Computer~pc3"), b.keep<Computer>(o), b.failed(o));
    }),
        "found Computer~pc3 Computer");
    EXPECT_EQ(query("Inquiries~pc3", "."), "none");
    EXPECT_EQ(b.first([&](Outcomes& o) {
        b.facade->findComputerInquiriesByComputer(b.last<Computer>(), b.keep<ComputerInquiries>(o), b.failed(o));
    }),
        "found Inquiries~pc3 Inquiries");
    EXPECT_EQ(query("Inquiries~pc3", ".[\"$type\"]"), "Inquiries");
    EXPECT_EQ(a.first([&](Outcomes& o) {
        a.facade->findComputerInquiriesByComputerIdentity(
            Identity("Computer~pc3"), a.keep<ComputerInquiries>(o), a.failed(o));
    }),
        "found Inquiries~pc3 Inquiries");
}

TEST_F(AccountQueriesOverStandInTest, AnInquiryLeadsToTheAccountOfTheSupporterItIsAssignedTo)
{
    ASSERT_TRUE(a.connected && b.connected);
    using hx::test::Outcomes;
    std::string const supporter = stored(a.publish([](DO_Repository& facade) {
        return facade.createDistributed<application::dm::Supporter>(
            "Rita", "rita", "", "", int32_t(1), application::dm::CompanyAccountIdentity("A1"));
    }));
    ASSERT_NO_FATAL_FAILURE(write("CompanyAccount~A1", "CompanyAccount", {}));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~5", "Inquiry", { { "cAssignedTo", ownerEntry(supporter) } }));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~6", "Inquiry", { { "Title", "nobody yet" } }));
    ASSERT_NO_FATAL_FAILURE(write("SessionName~11111111", "SessionName", { { "Inquiry", "Inquiry~5" } }));
    ASSERT_NO_FATAL_FAILURE(write("SessionName~22222222", "SessionName", { { "Inquiry", "Inquiry~6" } }));
    std::string const unassigned = "error " + std::to_string(int(hx::hx_DoesNotExists));
    struct Row {
        char const* sessionId;
        std::string answer;
    } const rows[] = {
        { "11111111", "found CompanyAccount~A1 CompanyAccount" },
        { "22222222", unassigned },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.sessionId);
        EXPECT_EQ(b.first([&](Outcomes& o) {
            b.facade->findCompanyAccountOfInquiryOwnerBySessionNameIdentity(
                application::dm::SessionNameIdentity(row.sessionId), b.keep<CompanyAccount>(o), b.failed(o));
        }),
            row.answer);
    }
    size_t atOnce = 1;
    EXPECT_EQ(b.first(
                  [&](Outcomes& o) {
                      b.facade->findCompanyAccountOfInquiryOwner(
                          SmartPtr<Inquiry>(new Inquiry()), b.keep<CompanyAccount>(o), b.failed(o));
                  },
                  &atOnce),
        unassigned);
    EXPECT_EQ(atOnce, 0u) << "reported after the call returned";
}

std::string const cLoggedIn = "CompanyAccount~company-1";

// The login's company account: made once with its public number and its three lists, then found.
TEST_F(AccountQueriesOverStandInTest, ALocalAdminsMissingAccountIsMadeWithItsNumberAndListsThenFound)
{
    ASSERT_TRUE(a.connected && b.connected);
    using hx::test::Outcomes;
    auto const createOrFind = [](QuerySide& side, size_t* atOnce = nullptr) {
        return side.first(
            [&](Outcomes& o) {
                side.facade->createOrFindCompanyAccountForLocalAdmin(
                    side.authentication().companyIdentity(), side.keep<DomainObject>(o), side.failed(o));
            },
            atOnce);
    };
    size_t atOnce = 0;
    EXPECT_EQ(createOrFind(a, &atOnce), "error " + std::to_string(int(hx::sl_SessionNotAuthenticated)));
    EXPECT_EQ(atOnce, 1u) << "refused within the call";
    EXPECT_EQ(query(cLoggedIn, "."), "none");

    ASSERT_TRUE(a.login(password()));
    ASSERT_EQ(createOrFind(a), "found " + cLoggedIn + " CompanyAccount");
    std::string number;
    a.client.run([&] {
        SmartPtr<CompanyAccount> const account = a.last<CompanyAccount>();
        EXPECT_TRUE(account->isReadOnly());
        number = account->companyAccountNameIdentity();
    });
    EXPECT_TRUE(std::regex_match(number, std::regex("CompanyAccountName~[0-8]{10}"))) << number;
    EXPECT_TRUE(eventually([&] { return query(cLoggedIn, ".CompanyAccountNameIdentity") == number; }));
    EXPECT_EQ(query(number, "[.\"$type\", .CompanyAccountName] | join(\" \")"), "CompanyAccountName " + cLoggedIn);
    for (char const* list : { "Inquiries", "AssignedComputers", "InquiriesArchive" })
        EXPECT_EQ(query(std::string(list) + "~company-1", ".[\"$type\"]"), list);
    // The number is guarded by the lock code the factory drew: a writer without it is refused.
    EXPECT_NE(call("kvs::combine", "[" + jsonText(number) + ",[[\"CompanyAccountName\",\"CompanyAccount~x\"]]]"), "[]");
    EXPECT_EQ(query(number, ".CompanyAccountName"), cLoggedIn);

    // Another process finds the account and makes no second number.
    ASSERT_TRUE(b.login(password()));
    ASSERT_EQ(createOrFind(b), "found " + cLoggedIn + " CompanyAccount");
    EXPECT_EQ(b.on<std::string>([&] { return b.last<CompanyAccount>()->companyAccountNameIdentity(); }), number);
    EXPECT_FALSE(b.on<bool>([&] { return b.last<CompanyAccount>()->isReadOnly(); })) << "a found account is not marked";
    EXPECT_EQ(query(cLoggedIn, ".CompanyAccountNameIdentity"), number);
}

// A team admin's account takes the login's company properties, whether it is made or found.
TEST_F(AccountQueriesOverStandInTest, ATeamAdminsAccountTakesTheLoginsPropertiesMadeOrFound)
{
    ASSERT_TRUE(a.connected && b.connected);
    using hx::test::Outcomes;
    auto const createOrFind = [](QuerySide& side) {
        return side.first([&](Outcomes& o) {
            application::dm::Authentication& login = side.authentication();
            side.facade->createOrFindCompanyAccountForTeamAdmin(
                login.companyProperties(), login.companyIdentity(), side.keep<DomainObject>(o), side.failed(o));
        });
    };
    ASSERT_TRUE(a.login(password()));
    ASSERT_EQ(createOrFind(a), "found " + cLoggedIn + " CompanyAccount");
    EXPECT_FALSE(a.on<bool>([&] { return a.last<CompanyAccount>()->isReadOnly(); }));
    EXPECT_TRUE(eventually([&] { return query(cLoggedIn, ".UsrDefinedCompanyName") == "Test Company"; }));
    EXPECT_EQ(query(cLoggedIn, ".CompanyEmail"), "company@devserver.test");
    std::string const number = query(cLoggedIn, ".CompanyAccountNameIdentity");
    EXPECT_EQ(query(number, ".CompanyAccountName"), cLoggedIn);

    // A peer renames the company; the next team admin's login writes the login's name back.
    ASSERT_NO_FATAL_FAILURE(write(cLoggedIn, "CompanyAccount", { { "UsrDefinedCompanyName", "Renamed" } }));
    ASSERT_TRUE(b.login(password()));
    ASSERT_EQ(createOrFind(b), "found " + cLoggedIn + " CompanyAccount");
    EXPECT_TRUE(eventually([&] { return query(cLoggedIn, ".UsrDefinedCompanyName") == "Test Company"; }));
    EXPECT_EQ(query(cLoggedIn, ".CompanyAccountNameIdentity"), number) << "found, not made again";
}

// An entry under the account's key that does not read as an account is reported, not replaced:
// making an account there would overwrite what another writer stored.
TEST_F(AccountQueriesOverStandInTest, AnAccountEntryThatFailsToReadIsLeftAsItIs)
{
    ASSERT_TRUE(a.connected);
    ASSERT_NO_FATAL_FAILURE(
        write(cLoggedIn, "Computer", { { "CompanyAccountNameIdentity", "CompanyAccountName~1234567890" } }));
    ASSERT_TRUE(a.login(password()));
    EXPECT_EQ(a.first([&](hx::test::Outcomes& o) {
        a.facade->createOrFindCompanyAccountForLocalAdmin(
            a.authentication().companyIdentity(), a.keep<DomainObject>(o), a.failed(o));
    }),
        "error " + std::to_string(int(hx::sl_WrongType)));
    EXPECT_EQ(query(cLoggedIn, "[.\"$type\", .CompanyAccountNameIdentity] | join(\" \")"),
        "Computer CompanyAccountName~1234567890");
    for (char const* list : { "Inquiries", "AssignedComputers", "InquiriesArchive" })
        EXPECT_EQ(query(std::string(list) + "~company-1", "."), "none") << list;
}

// A supporter's login whose company account entry holds another type (a peer wrote it) fails with
// sl_WrongType: the supporter stays without an account and the entry is not overwritten.
TEST_F(AccountQueriesOverStandInTest, ASupportersLoginMeetingAnotherTypeUnderItsAccountWritesNothing)
{
    ASSERT_TRUE(a.connected);
    ASSERT_NO_FATAL_FAILURE(write(cLoggedIn, "Computer", { { "mark", "kept" } }));
    std::string const before = call("kvs::get", "[" + jsonText(cLoggedIn) + "]");
    a.publish([](DO_Repository& facade) {
        return facade.createDistributed<application::dm::Supporter>(
            "Rita", "rita", "", "", int32_t(1), application::dm::CompanyAccountIdentity());
    });
    std::string const secret = password();
    EXPECT_EQ(a.first([&](hx::test::Outcomes& o) {
        auto const supporter = hx::smart_ptr::dynamic_pointer_cast<application::dm::Supporter>(a.published.back());
        supporter->loginAsTeamAdmin("supporter@devserver.test", secret,
            [&o](hx::ErrorID error) { o.add("login " + std::to_string(int(error))); });
    }),
        "login " + std::to_string(int(hx::sl_WrongType)));
    EXPECT_EQ(a.on<std::string>([&] {
        return hx::smart_ptr::dynamic_pointer_cast<application::dm::Supporter>(a.published.back())
            ->companyAccountIdentity();
    }),
        "");
    EXPECT_EQ(call("kvs::get", "[" + jsonText(cLoggedIn) + "]"), before);
    for (char const* list : { "Inquiries", "AssignedComputers", "InquiriesArchive" })
        EXPECT_EQ(query(std::string(list) + "~company-1", "."), "none") << list;
}

// A user made by its process names the resource of that process's login session, published with
// it: another process finds the user and, at the address the user names, the resource.
TEST_F(AccountQueriesOverStandInTest, AnOwnUserNamesItsLoginSessionsPublishedResource)
{
    ASSERT_TRUE(a.connected && b.connected);
    using Make = std::function<SmartPtr<application::dm::DistributedDO_Base>(DO_Repository&)>;
    struct Row {
        char const* kind;
        Make make;
    } const rows[] = {
        { "Supporter",
            [](DO_Repository& facade) {
                return facade.createDistributed<application::dm::Supporter>(
                    "Rita", "rita", "", "", int32_t(1), application::dm::CompanyAccountIdentity());
            } },
        { "ConsoleUser",
            [](DO_Repository& facade) {
                return facade.createDistributed<application::dm::ConsoleUser>(application::dm::ComputerIdentity("pc1"));
            } },
    };
    std::string resource;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.kind);
        std::string const user = stored(a.publish(row.make));
        using hx::test::Outcomes;
        std::string const answer = b.first([&](Outcomes& o) {
            b.facade->findUser(application::dm::UserIdentity(user), b.keep<application::dm::User>(o), b.failed(o));
        });
        ASSERT_TRUE(answer.rfind("found ", 0) == 0 && answer.substr(answer.rfind(' ') + 1) == row.kind) << answer;
        auto const found = b.last<application::dm::User>();
        std::string const named = b.on<std::string>([&] { return found->resourceIdentity(); });
        EXPECT_TRUE(std::regex_match(named, std::regex(".+/WindowsSessionResource~.+"))) << named;
        if (!resource.empty()) {
            EXPECT_EQ(named, resource) << "one resource per process";
        }
        resource = named;
        EXPECT_EQ(b.first([&](Outcomes& o) {
            b.facade->findWindowsResourceOfUser(
                found,
                [&o](SmartPtr<application::dm::WindowsSessionResource> const& at) {
                    o.add(std::string("resource ").append(at->getAddr()).append(" ").append(at->getType()));
                },
                b.failed(o));
        }),
            std::string("resource ").append(named).append(" WindowsSessionResource"));
    }
}

// The supporter's process looks this computer's record up once connected. An entry of another type
// (a peer wrote it) under the computer's name answers the typed find with sl_WrongType: it is
// left as it was, and the record is made under the next free name.
TEST_F(AccountQueriesOverStandInTest, ASupportersComputerMeetingAnotherTypeWritesNothingThere)
{
    ASSERT_TRUE(a.connected);
    auto const os = [&] { return a.services->repository->instance<service::OS_AbstractionService>(); };
    std::string const host = a.on<std::string>([&] { return os()->hostName(); });
    std::string const mac = a.on<std::string>([&] { return os()->macAddress(); });
    ASSERT_FALSE(host.empty());
    std::string const held = std::string("Computer~").append(host);
    ASSERT_NO_FATAL_FAILURE(write(held, "Inquiry", { { "mark", "kept" } }));
    std::string const before = call("kvs::get", "[" + jsonText(held) + "]");

    hx::test::LogCapture capture;
    std::string const lines = hx::test::LogCapture::loggedBy([&] {
        a.publish([](DO_Repository& facade) {
            return facade.createDistributed<application::dm::Supporter>(
                "Rita", "rita", "", "", int32_t(1), application::dm::CompanyAccountIdentity());
        });
        auto const supporter
            = [&] { return hx::smart_ptr::dynamic_pointer_cast<application::dm::Supporter>(a.published.back()); };
        EXPECT_TRUE(eventually([&] { return a.on<bool>([&] { return supporter()->computerFound(); }); }, 60000))
            << "the supporter's computer was not found or made";
        EXPECT_TRUE(hx::test::LogCapture::waitForLine("is held by an entry of another type", 1000));
    });
    EXPECT_NE(
        lines.find(
            std::string("computer name ").append(host).append(" is held by an entry of another type (sl_WrongType)")),
        std::string::npos)
        << lines;
    EXPECT_EQ(call("kvs::get", "[" + jsonText(held) + "]"), before);
    std::string const made
        = std::string("Computer~").append(application::service::ComputerFactory::suggestName(host, 1, mac));
    EXPECT_EQ(query(made, ".[\"$type\"]"), "Computer");
}

// This computer as the process knows it, with the computer object the test found.
class KnownLocalComputer : public application::dm::LocalComputer {
public:
    SmartPtr<Computer> computer() const override { return mComputer; }
    SmartPtr<Computer> mComputer;
};

TEST_F(AccountQueriesOverStandInTest, TheLocalComputerLeadsToTheInquiriesItsListNames)
{
    ASSERT_TRUE(a.connected && b.connected);
    using hx::test::Outcomes;
    ASSERT_NO_FATAL_FAILURE(write("Computer~pc8", "Computer", {}));
    ASSERT_NO_FATAL_FAILURE(write("Computer~pc9", "Computer", {}));
    ASSERT_NO_FATAL_FAILURE(write("Inquiries~pc8", "Inquiries",
        { { "Inquiry~81", "Inquiry~81" }, { "Inquiry~82", "Inquiry~82" }, { "Computer~pc8", "Computer~pc8" },
            { "Inquiry~83", "Inquiry~83" } }));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~81", "Inquiry", {}));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~83", "Inquiry", {}));
    // A peer put another type under the second computer's list.
    ASSERT_NO_FATAL_FAILURE(write("Inquiries~pc9", "Inquiry", {}));
    std::string const wrong = "error " + std::to_string(int(hx::sl_WrongType));
    struct Row {
        char const* computer;
        std::string answer;
    } const rows[] = {
        { "Computer~pc8", "inquiries Inquiry~81 Inquiry~83" },
        { "Computer~pc9", wrong },
        { "", "error " + std::to_string(int(hx::hx_DoesNotExists)) },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.computer);
        SmartPtr<KnownLocalComputer> const local(new KnownLocalComputer());
        if (*row.computer) {
            ASSERT_EQ(b.first([&](Outcomes& o) {
                b.facade->findComputer(Identity(row.computer), b.keep<Computer>(o), b.failed(o));
            }),
                std::string("found ") + row.computer + " Computer");
            local->mComputer = b.last<Computer>();
        }
        EXPECT_EQ(b.first([&](Outcomes& o) {
            b.facade->findInquiriesByLocalComputer(
                local,
                [&o](DO_Repository::ObjectList const& found) {
                    // In the order the finds answer.
                    std::vector<std::string> identities;
                    for (SmartPtr<DomainObject> const& inquiry : *found)
                        identities.push_back(inquiry->getIdentity());
                    std::sort(identities.begin(), identities.end());
                    std::string line = "inquiries";
                    for (std::string const& identity : identities)
                        line += " " + identity;
                    o.add(line);
                },
                b.failed(o));
        }),
            row.answer);
        b.client.run([&] { local->mComputer = nullptr; });
    }
}

} // namespace
} // namespace account_queries_over_stand_in
