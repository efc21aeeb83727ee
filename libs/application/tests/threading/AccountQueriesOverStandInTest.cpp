// The facade's account, computer and user queries against the local stand-in: two endpoints, each
// with its own services and connected facade on its own thread, as two processes have them. What a
// peer would write (a computer's user entries, support requests, accounts) a checker of our own
// writes at the stand-in with python's socket and json, and reads back for jq.
#include "StandInFixtures.h"

#include "hx_test/Eventually.h"
#include "hx_test/ServiceTestPeers.h"
#include "hx_test/TestSupport.h"

#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/Supporter.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/SessionName.h"
#include "presentation/Message.h"
#include "service/DO_Repository.h"
#include "service/DistributedDO_Repository.h"
#include "service/ServerDO_Repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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
using hx::test::eventually;
using Fields = std::vector<std::pair<std::string, std::string>>;

// A user that publishes the address of its login session's resource.
class StandInUser : public application::dm::LoggedOnUser {
public:
    application::dm::UserIdentity userIdentity() const override { return application::dm::UserIdentity(getAddr()); }
    hx::threading::LOGON_SESSION_ID windowsSessionId() const override { return hx::threading::SessionId1; }
    application::dm::UAC_Level_State levelableState() const override { return application::dm::Levelable_by_Myself; }
    std::string resourceIdentity() const override { return mResource; }
    std::string logonName() const override { return "logon"; }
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
            facade.reset(DO_Repository::createConnected_Repository(services->repository.get()));
            auto& server = facade->serverDO_Repo()->creator();
            server.registerType<CompanyAccount>();
            server.registerType<Computer>();
            server.registerType<InquiriesImpl>();
            server.registerType<Inquiry>();
            server.registerType<application::dm::SessionName>();
            auto& distributed = facade->distributedDO_Repo()->creator();
            distributed.registerType<application::dm::Supporter>();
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

    std::unique_ptr<DO_Repository> facade;
    std::vector<SmartPtr<application::dm::DistributedDO_Base>> published;
    std::vector<SmartPtr<DomainObject>> kept;
};

std::string jsonText(std::string const& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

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

// The owner of a support request as its "cAssignedTo" value holds it.
std::string ownerEntry(std::string const& user)
{
    return "[[\"1.0\",[\"1.1\"," + jsonText(user)
        + ",\"Computer~pc1\",\"CompanyAccount~A1\",\"Supporter\",\"\",\"Rita\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"abcdefghijklmno\",\"rita\"],\"2023-11-14T22:13:20:250Z\"]]";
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
                    line += " " + pair.first->getAddr() + "=" + pair.second->getAddr();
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

} // namespace
} // namespace account_queries_over_stand_in
