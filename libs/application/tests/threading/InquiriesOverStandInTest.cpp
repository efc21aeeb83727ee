// The facade's support-request operations at the local stand-in with a real login, over the
// program's own endpoint and store client: the request, its description, chats and list entry are
// read from outside through the stand-in's JSON-RPC port and jq.
#include "StandInFixtures.h"

#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/authentication/CompanyAccountName.h"
#include "domainmodel/factories/DM_Builder.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/Supporter.h"
#include "network/AuthService.h"
#include "service/DO_Repository.h"
#include "service/ServerDO_Repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace inquiries_over_stand_in {
namespace {

using application::dm::CompanyAccountNameIdentity;
using application::dm::DomainObject;
using application::dm::Inquiry;
using application::dm::Supporter;
using application::service::DO_Repository;
using hx::test::Outcomes;

std::string const cAccount = "CompanyAccount~company-1";
std::string const cList = "Inquiries~company-1";
std::string const cUuid = "[0-9a-z]{8}-[0-9a-z]{4}-[0-9a-z]{4}-[0-9a-z]{4}-[0-9a-z]{12}";

// The customer logged on at a computer the store knows.
class CustomerAtPc : public application::dm::LoggedOnUser {
public:
    static std::string type() { return "CustomerAtPc"; }
    std::string getType() const override { return type(); }
    std::string logonName() const override { return "erika"; }
    application::dm::ComputerIdentity computerIdentity() const override
    {
        return application::dm::ComputerIdentity("pc9");
    }
};

// Which of the model's types a side knows: all, or what a supporter's request and its session
// need but the description object, or but the session's time meter; that creation then fails.
enum class Knows { All, NoDescription, NoTimeMeter };

// A process's side with a connected facade.
struct InquirySide : application::test::StandInSide {
    // `refused` ("method params" prefix) names the store call its store answers with `refusal`.
    InquirySide(hx::test::GatewaySocks& gateway, Knows knows, std::string const& refused = "",
        hx::ErrorID refusal = hx::NoError)
        : StandInSide(gateway)
    {
        if (!refused.empty()) {
            tapStoreCalls();
            client.run([&] {
                storeTap->tap->refused = refused;
                storeTap->tap->refusal = refusal;
            });
        }
        client.run([&] {
            services->repository->registerType<::service::AuthService>();
            facade.reset(DO_Repository::createConnected_Repository(services->repository.get()));
            if (knows == Knows::All) {
                application::dm::DM_Builder::addDefaultTypes(facade.get());
                facade->distributedDO_Repo()->creator().registerType<CustomerAtPc>();
                return;
            }
            auto& local = facade->localRepo()->creator();
            local.registerType<application::dm::ChatImpl>();
            local.registerType<application::dm::ProductVersion>();
            auto& server = facade->serverDO_Repo()->creator();
            server.registerType<application::dm::CompanyAccount>();
            server.registerType<application::dm::InquiriesImpl>();
            server.registerType<Inquiry>();
            server.registerType<application::dm::ChatRecordOnServer>();
            server.registerType<application::dm::CurrentPosting>();
            server.registerType<application::dm::SessionName>();
            if (knows == Knows::NoTimeMeter)
                server.registerType<application::dm::InquiryDescription>();
            auto& distributed = facade->distributedDO_Repo()->creator();
            distributed.registerType<Supporter>();
            distributed.registerType<application::dm::SessionImpl>();
        });
    }
    ~InquirySide()
    {
        client.run([&] {
            kept.clear();
            supporter = nullptr;
            facade.reset();
        });
    }
    DO_Repository::OnFound keep(Outcomes& outcomes)
    {
        return [this, &outcomes](SmartPtr<DomainObject> const& object) {
            kept.push_back(object);
            outcomes.add("made " + object->getIdentity() + " " + object->getType());
        };
    }
    static DO_Repository::OnDone done(Outcomes& outcomes)
    {
        return [&outcomes] { outcomes.add("done"); };
    }
    static application::service::OnError failed(Outcomes& outcomes)
    {
        return [&outcomes](hx::ErrorID error) { outcomes.add("error " + std::to_string(int(error))); };
    }
    SmartPtr<Inquiry> lastInquiry() const { return hx::smart_ptr::dynamic_pointer_cast<Inquiry>(kept.back()); }
    // Logs the login object in and finds or makes its company account; the account's public number.
    std::string loginWithAccount(std::string const& password)
    {
        EXPECT_EQ(first([&](Outcomes& o) {
            facade->instance<application::dm::Authentication>()->login_wAccount("supporter@devserver.test", password,
                [&o](hx::ErrorID error) { o.add("login " + std::to_string(int(error))); });
        }),
            "login 0");
        EXPECT_EQ(first([&](Outcomes& o) {
            facade->createOrFindCompanyAccountForLocalAdmin(
                facade->instance<application::dm::Authentication>()->companyIdentity(), keep(o), failed(o));
        }),
            "made " + cAccount + " CompanyAccount");
        return on<std::string>([&] {
            return hx::smart_ptr::dynamic_pointer_cast<application::dm::CompanyAccount>(kept.back())
                ->companyAccountNameIdentity();
        });
    }
    // A published supporter of the account with that public number; its address.
    std::string publishSupporter(std::string const& number)
    {
        return on<std::string>([&] {
            supporter = facade->createDistributed<Supporter>(
                "Rita", "rita", "", "", int32_t(2), application::dm::CompanyAccountIdentity(cAccount));
            supporter->companyAccountNameIdentity(CompanyAccountNameIdentity(number));
            return supporter->getAddr();
        });
    }

    std::unique_ptr<DO_Repository> facade;
    std::vector<SmartPtr<DomainObject>> kept;
    SmartPtr<Supporter> supporter;
};

struct InquiriesOverStandInTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_TRUE(a.connected && b.connected);
    }
    std::string password()
    {
        return application::test::withoutLineEnd(application::test::jqOutput(
            ".accounts[0].password", hx::test::readFile(gateway.mServer.settings["DEVSERVER_ACCOUNTS_FILE"])));
    }
    // The stored entry of `key` as one object, empty without one: read once for several filters.
    std::string entry(std::string const& key)
    {
        return application::test::standInEntry(gateway.mServer.settings["DEVSERVER_RPC"], key);
    }
    // jq's answer to `filter` over an entry; "none" without one.
    static std::string field(std::string const& stored, std::string const& filter)
    {
        return stored.empty() ? "none" : application::test::withoutLineEnd(application::test::jqOutput(filter, stored));
    }
    std::string query(std::string const& key, std::string const& filter) { return field(entry(key), filter); }
    // The request's name out of a report "made Inquiry~<name> Inquiry"; empty when it is not one.
    static std::string madeInquiry(std::string const& report)
    {
        std::smatch name;
        if (!std::regex_match(report, name, std::regex("made Inquiry~(" + cUuid + ") Inquiry")))
            return {};
        return name[1];
    }
    // Every server object the request names, as keys of the store.
    std::vector<std::string> entriesOf(std::string const& inquiry)
    {
        std::string const stored = entry(inquiry);
        std::vector<std::string> entries { inquiry };
        entries.push_back(field(stored, ".Description"));
        for (char const* chat : { ".AssignedChat", ".AssignedHistory", ".SupportNotes" }) {
            std::string const name = field(stored, chat + std::string(" | sub(\"^Chat~\"; \"\")"));
            entries.push_back("ChatRecordOnServer~" + name);
            entries.push_back("CurrentPosting~" + name);
        }
        return entries;
    }

    hx::test::GatewaySocks gateway;
    InquirySide a { gateway, Knows::All };
    InquirySide b { gateway, Knows::All };
};

// A customer's request: "Inquiry~<UUID>" with reason 1, the customer's texts, the next number of
// the company's list, three chats, a description object of the same UUID holding the text, and
// the list's entry; no assignee. An empty title gives "Supportfall"; a given one stays.
TEST_F(InquiriesOverStandInTest, ACustomersRequestIsMadeWithItsNumberChatsDescriptionAndListEntry)
{
    std::string const number = a.loginWithAccount(password());
    ASSERT_TRUE(std::regex_match(number, std::regex("CompanyAccountName~[0-8]{10}"))) << number;
    struct Row {
        char const* title;
        char const* description;
        std::string storedTitle;
        std::string inquiryId;
        std::string counter;
    } const rows[] = {
        { "", "Der Drucker druckt nicht", "Supportfall", "[1]", "[2]" },
        { "Eigener Titel", "", "Eigener Titel", "[2]", "[3]" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.title);
        std::string const report = b.first([&](Outcomes& o) {
            b.facade->createInquiryByClient(CompanyAccountNameIdentity(number), nullptr, "Firma GmbH", "Erika",
                "0301234", row.description, row.title, b.keep(o), b.failed(o));
        });
        std::string const name = madeInquiry(report);
        ASSERT_FALSE(name.empty()) << report;
        std::string const inquiry = "Inquiry~" + name;
        std::string const stored = entry(inquiry);
        EXPECT_EQ(field(stored, "[.\"$type\", .ReasonOfCreation, .InquiryId, .CompanyNameIdentity] | join(\" \")"),
            "Inquiry [1] " + row.inquiryId + " " + number);
        EXPECT_EQ(field(stored, ".DescriptionTitle"), row.storedTitle);
        EXPECT_EQ(
            field(stored, ".cClientInformation | fromjson | tojson"), R"([["1.0","Firma GmbH","Erika","0301234",""]])");
        EXPECT_EQ(field(stored, "[has(\"cAssignedTo\"), has(\"cReservedBy\"), has(\"CreationTime\")] | tojson"),
            "[false,false,true]");
        EXPECT_EQ(field(stored, ".Description"), "InquiryDescription~" + name);
        EXPECT_EQ(query("InquiryDescription~" + name, "[.\"$type\", (.Description // \"-\")] | join(\" \")"),
            std::string("InquiryDescription ") + (*row.description ? row.description : "-"));
        std::string const chats = field(stored, "[.AssignedChat, .AssignedHistory, .SupportNotes] | unique | length");
        EXPECT_EQ(chats, "3");
        for (std::string const& key : entriesOf(inquiry))
            EXPECT_NE(entry(key), "") << key;
        std::string const list = entry(cList);
        EXPECT_EQ(field(list, ".[\"" + inquiry + "\"]"), inquiry);
        EXPECT_EQ(field(list, ".[\"InquiryIDCounter~Option\"]"), row.counter);
    }
}

// The customer logged on at the computer joins his request as its first client: his client
// record and presence are written and the request enters his computer's list.
TEST_F(InquiriesOverStandInTest, TheCustomerJoinsHisRequestAndItEntersHisComputersList)
{
    std::string const number = a.loginWithAccount(password());
    std::string const rpc = gateway.mServer.settings["DEVSERVER_RPC"];
    ASSERT_EQ(application::test::jqOutput(".result",
                  application::test::standInCall(
                      rpc, "kvs::combine", R"(["Computer~pc9",[["$type","Computer"],["$version","1.0"]]])")),
        "[]\n");
    SmartPtr<CustomerAtPc> customer;
    std::string const address = b.on<std::string>([&] {
        customer = b.facade->createDistributed<CustomerAtPc>();
        return customer->getAddr();
    });
    std::string const name = madeInquiry(b.first([&](Outcomes& o) {
        b.facade->createInquiryByClient(CompanyAccountNameIdentity(number), customer, "Firma GmbH", "Erika", "0301234",
            "", "", b.keep(o), b.failed(o));
    }));
    ASSERT_FALSE(name.empty());
    std::string const inquiry = "Inquiry~" + name;
    std::string const clients = "[to_entries[] | select(.key | startswith(\"ClientInInquiryDescription~\"))]";
    std::string const stored = entry(inquiry);
    EXPECT_EQ(field(stored, clients + " | length"), "1");
    std::string const uuid = field(stored, clients + " | .[0].key | ltrimstr(\"ClientInInquiryDescription~\")");
    EXPECT_TRUE(std::regex_match(uuid, std::regex("[0-9a-zA-Z]{15}"))) << uuid;
    EXPECT_EQ(field(stored,
                  ".[\"ClientInInquiryDescription~" + uuid
                      + "\"] | fromjson | .[0] | [.[1][1], .[1][2], .[1][4], .[3], .[4]] | join(\" \")"),
        address + " Computer~pc9 CustomerAtPc JoinByClientVeryFirstTime UnknownLeaveReason");
    EXPECT_EQ(field(stored, ".[\"UserIdentity~" + uuid + "\"]"), address);
    // What the read models take as the request's customer is the one who joined.
    EXPECT_EQ(b.on<std::string>([&] {
        return hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiry>(b.kept.back())->assignedClient();
    }),
        address);
    EXPECT_TRUE(hx::test::eventually([&] { return query("Inquiries~pc9", ".[\"" + inquiry + "\"]") == inquiry; }));
    b.client.run([&] { customer = nullptr; });
}

// A supporter's request: reserved for and assigned to him, reason 2, "Supportfall", empty client
// information and no description text; another process reads him back as the assignee.
TEST_F(InquiriesOverStandInTest, ASupportersRequestIsReservedForAndAssignedToHim)
{
    std::string const number = a.loginWithAccount(password());
    std::string const address = a.publishSupporter(number);
    std::string const name = madeInquiry(a.first(
        [&](Outcomes& o) { a.facade->createInquiryBySupporterWoSession(a.supporter, a.keep(o), a.failed(o)); }));
    ASSERT_FALSE(name.empty());
    std::string const inquiry = "Inquiry~" + name;
    std::string const stored = entry(inquiry);
    EXPECT_EQ(field(stored, "[.ReasonOfCreation, .InquiryId, .CompanyNameIdentity, .DescriptionTitle] | join(\" \")"),
        "[2] [1] " + number + " Supportfall");
    EXPECT_EQ(field(stored, ".cClientInformation | fromjson | tojson"), R"([["1.0","","","",""]])");
    for (char const* owner : { "cReservedBy", "cAssignedTo", "cLastAssignedTo", "cFormerSupporter" })
        EXPECT_EQ(
            field(stored, std::string(".") + owner + " | fromjson | .[0][1] | [.[1], .[4], .[6], .[11]] | join(\" \")"),
            address + " Supporter Rita rita")
            << owner;
    EXPECT_EQ(query("InquiryDescription~" + name, ".Description // \"-\""), "-");
    EXPECT_EQ(query(cList, ".[\"" + inquiry + "\"]"), inquiry);

    EXPECT_EQ(b.first([&](Outcomes& o) {
        b.facade->findInquiryByIdentity(
            application::dm::InquiryIdentity(name),
            [&](SmartPtr<Inquiry> const& found) {
                SmartPtr<application::dm::OwnerOfInquiryDescription> const owner = found->assignedSupporter();
                o.add(owner ? owner->userIdentity() + " " + owner->displayName() : "unassigned");
            },
            b.failed(o));
    }),
        address + " Rita");
}

// A supporter's request with a session: reason 4, or 5 for access to a remote host; reported
// once its session exists, which it names, and only then listed. Destroying it removes the
// session too and succeeds.
TEST_F(InquiriesOverStandInTest, ARequestWithASessionIsReportedOnceTheSessionExists)
{
    std::string const number = a.loginWithAccount(password());
    a.publishSupporter(number);
    SmartPtr<application::dm::RemoteAccessConfigurationValue> const configuration(
        new application::dm::RemoteAccessConfigurationValue());
    using Create = void (DO_Repository::*)(SmartPtr<Supporter> const&,
        SmartPtr<application::dm::RemoteAccessConfigurationValue> const&, DO_Repository::OnFound const&,
        application::service::OnError const&);
    struct Row {
        Create create;
        char const* reason;
    } const rows[] = {
        { &DO_Repository::createInquiryBySupporterWithSession, "[4]" },
        { &DO_Repository::createInquiryBySupporterForRH_Access, "[5]" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.reason);
        std::string session;
        std::string const report = a.first([&](Outcomes& o) {
            (a.facade.get()->*row.create)(
                a.supporter, configuration,
                [&](SmartPtr<DomainObject> const& made) {
                    a.kept.push_back(made);
                    SmartPtr<Inquiry> const inquiry = a.lastInquiry();
                    session = inquiry ? inquiry->assignedSession() : "";
                    o.add("made " + made->getIdentity() + " " + made->getType());
                },
                a.failed(o));
        });
        std::string const name = madeInquiry(report);
        ASSERT_FALSE(name.empty()) << report;
        std::string const inquiry = "Inquiry~" + name;
        std::string const stored = entry(inquiry);
        EXPECT_EQ(field(stored, ".ReasonOfCreation"), row.reason);
        EXPECT_EQ(field(stored, ".AssignedRemoteAccess"), session);
        EXPECT_EQ(query(cList, ".[\"" + inquiry + "\"]"), inquiry);
        EXPECT_EQ(b.first([&](Outcomes& o) {
            b.facade->findSessionByInquiryIdentity(
                application::dm::InquiryIdentity(name),
                [&o](SmartPtr<application::dm::Session> const& found) { o.add("session " + found->getAddr()); },
                b.failed(o));
        }),
            "session " + session);

        EXPECT_EQ(query(session, ".\"$type\""), "Session") << session;
        std::vector<std::string> const entries = entriesOf(inquiry);
        EXPECT_EQ(
            a.first([&](Outcomes& o) { a.facade->destroyInquiry(a.lastInquiry(), a.done(o), a.failed(o)); }), "done");
        for (std::string const& key : entries)
            EXPECT_EQ(entry(key), "") << key;
        EXPECT_EQ(entry(session), "") << session;
    }
}

// A session that cannot start fails the request once; the request stays unlisted.
TEST_F(InquiriesOverStandInTest, ARequestWhoseSessionDoesNotStartFailsAndStaysUnlisted)
{
    std::string const number = a.loginWithAccount(password());
    InquirySide partial(gateway, Knows::NoTimeMeter);
    ASSERT_TRUE(partial.connected);
    partial.publishSupporter(number);
    Outcomes outcomes;
    partial.client.run([&] {
        partial.facade->createInquiryBySupporterWithSession(partial.supporter,
            new application::dm::RemoteAccessConfigurationValue(), partial.keep(outcomes), partial.failed(outcomes));
    });
    ASSERT_TRUE(outcomes.reach(1));
    EXPECT_EQ(outcomes.lines()[0], "error " + std::to_string(int(hx::sl_WrongType)));
    partial.client.run([] {});
    partial.client.run([] {});
    EXPECT_EQ(outcomes.count(), 1u);
    EXPECT_EQ(query(cList, "[keys[] | select(startswith(\"Inquiry~\"))] | length"), "0");
    EXPECT_EQ(query(cList, ".[\"InquiryIDCounter~Option\"]"), "[2]");
}

// A side whose description objects cannot be made: the three chats are made, the failure comes
// once after all four answered, and neither the request nor a list entry exists.
TEST_F(InquiriesOverStandInTest, OneFailingCreateFailsTheRequestOnceAndMakesNoRequest)
{
    std::string const number = a.loginWithAccount(password());
    InquirySide partial(gateway, Knows::NoDescription);
    ASSERT_TRUE(partial.connected);
    partial.publishSupporter(number);
    Outcomes outcomes;
    partial.client.run([&] {
        partial.facade->createInquiryBySupporterWoSession(
            partial.supporter, partial.keep(outcomes), partial.failed(outcomes));
    });
    ASSERT_TRUE(outcomes.reach(1));
    EXPECT_EQ(outcomes.lines()[0], "error " + std::to_string(int(hx::sl_DataContentError)));
    partial.client.run([] {});
    partial.client.run([] {});
    EXPECT_EQ(outcomes.count(), 1u);
    EXPECT_EQ(query(cList, "[keys[] | select(startswith(\"Inquiry~\"))] | length"), "0");
    // The number was drawn, the chats were made: nothing made is taken back.
    EXPECT_EQ(query(cList, ".[\"InquiryIDCounter~Option\"]"), "[2]");
}

// Destroying a request erases its assignee before anything else and removes its three chats,
// itself and its description; one report, after the call returned. A request without a session
// has no session to remove, and succeeds.
TEST_F(InquiriesOverStandInTest, DestroyingARequestRemovesEverythingItNamesAndReportsOnce)
{
    std::string const number = a.loginWithAccount(password());
    a.publishSupporter(number);
    std::string const name = madeInquiry(a.first(
        [&](Outcomes& o) { a.facade->createInquiryBySupporterWoSession(a.supporter, a.keep(o), a.failed(o)); }));
    ASSERT_FALSE(name.empty());
    std::vector<std::string> const entries = entriesOf("Inquiry~" + name);
    for (std::string const& key : entries)
        ASSERT_NE(entry(key), "") << key;

    Outcomes outcomes;
    a.client.run([&] {
        SmartPtr<Inquiry> const inquiry = a.lastInquiry();
        ASSERT_TRUE(inquiry->isAssigned());
        a.facade->destroyInquiry(inquiry, a.done(outcomes), a.failed(outcomes));
        EXPECT_FALSE(inquiry->isAssigned());
        EXPECT_EQ(inquiry->get("cLastAssignedTo"), "");
        EXPECT_EQ(outcomes.count(), 0u) << "reported within the call";
    });
    ASSERT_TRUE(outcomes.reach(1));
    a.client.run([] {});
    a.client.run([] {});
    EXPECT_EQ(outcomes.lines(), std::vector<std::string> { "done" });
    for (std::string const& key : entries)
        EXPECT_EQ(entry(key), "") << key;
}

// One removal the store refuses is reported once with its error, after every other removal was
// answered: by then the rest of the request is gone.
TEST_F(InquiriesOverStandInTest, ARefusedRemovalIsReportedOnceAfterTheOthers)
{
    InquirySide refusing(gateway, Knows::All, "kvs::remove [[\"InquiryDescription~", hx::sl_TimeOut);
    std::string const number = refusing.loginWithAccount(password());
    refusing.publishSupporter(number);
    std::string const name = madeInquiry(refusing.first([&](Outcomes& o) {
        refusing.facade->createInquiryBySupporterWoSession(refusing.supporter, refusing.keep(o), refusing.failed(o));
    }));
    ASSERT_FALSE(name.empty());
    std::vector<std::string> const entries = entriesOf("Inquiry~" + name);
    Outcomes outcomes;
    refusing.client.run([&] {
        refusing.facade->destroyInquiry(refusing.lastInquiry(), refusing.done(outcomes), refusing.failed(outcomes));
    });
    ASSERT_TRUE(outcomes.reach(1));
    for (std::string const& key : entries)
        EXPECT_EQ(entry(key), "") << key;
    refusing.client.run([] {});
    refusing.client.run([] {});
    EXPECT_EQ(outcomes.lines(), std::vector<std::string> { "error " + std::to_string(int(hx::sl_TimeOut)) });
    std::vector<std::string> const calls = refusing.storeCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                  [](std::string const& call) { return call.rfind("kvs::remove [[\"InquiryDescription~", 0) == 0; }),
        1);
}

// A request whose keys name objects of other classes (a peer wrote them) removes only itself:
// the company account its "Description" names stays, and the destruction reports the wrong class.
// It has no session, which is not asked for.
TEST_F(InquiriesOverStandInTest, DestroyingARequestRemovesNothingItNamesUnderAnotherClass)
{
    a.loginWithAccount(password());
    std::string const rpc = gateway.mServer.settings["DEVSERVER_RPC"];
    ASSERT_EQ(application::test::jqOutput(".result",
                  application::test::standInCall(rpc, "kvs::combine",
                      R"(["Inquiry~forged",[["$type","Inquiry"],["$version","1.0"],)"
                      R"(["AssignedChat","Computer~pc1"],["Description",")"
                          + cAccount + R"("]]])")),
        "[]\n");
    std::string const wrongClass = "error " + std::to_string(int(hx::sl_WrongType));
    EXPECT_EQ(b.first([&](Outcomes& o) {
        b.facade->findInquiryByIdentity(
            application::dm::InquiryIdentity("forged"),
            [&](SmartPtr<Inquiry> const& found) { b.facade->destroyInquiry(found, b.done(o), b.failed(o)); },
            b.failed(o));
    }),
        wrongClass);
    EXPECT_EQ(query(cAccount, ".\"$type\""), "CompanyAccount");
    EXPECT_EQ(query("Inquiry~forged", ".\"$type\""), "none");
}

// A facade that goes while its request is being made reports nothing.
TEST_F(InquiriesOverStandInTest, AFacadeThatGoesFirstReportsNothing)
{
    std::string const number = a.loginWithAccount(password());
    Outcomes late;
    b.client.run([&] {
        b.facade->createInquiryByClient(
            CompanyAccountNameIdentity(number), nullptr, "", "", "", "", "", b.keep(late), b.failed(late));
        b.facade.reset(DO_Repository::createConnected_Repository(b.services->repository.get()));
        application::dm::DM_Builder::addDefaultTypes(b.facade.get());
    });
    // The new facade's answer comes over the same connection, after any answer to the old one.
    EXPECT_NE(b.first([&](Outcomes& o) {
        b.facade->findChat(application::dm::Identity("Chat~gone"), b.keep(o), b.failed(o));
    }),
        "no answer");
    EXPECT_EQ(late.count(), 0u);
}

// A closed support case in the archive: its entry decodes from outside as deflated JSON of
// version "1.1" without the session password. Another program restores it under its identity
// and number, with title, postings in order, description and closed state; the entry stays.
TEST_F(InquiriesOverStandInTest, AnArchivedClosedCaseDecodesFromOutsideAndComesBackAsItWas)
{
    using application::dm::InquiriesArchive;
    using application::dm::InquiryArchived;
    using application::dm::InquiryRdModelProjection;
    std::string const number = a.loginWithAccount(password());
    a.publishSupporter(number);
    std::string const name = madeInquiry(a.first(
        [&](Outcomes& o) { a.facade->createInquiryBySupporterWoSession(a.supporter, a.keep(o), a.failed(o)); }));
    ASSERT_FALSE(name.empty());
    SmartPtr<Inquiry> const inquiry = a.on<SmartPtr<Inquiry>>([&] { return a.lastInquiry(); });
    ASSERT_EQ(a.first([&](Outcomes& o) { a.facade->createInquiryRdModelProjection(inquiry, a.keep(o), a.failed(o)); }),
        "made InquiryRdModelProjection~" + name + " InquiryRdModelProjectionActive");
    SmartPtr<InquiryArchived> const archived = a.on<SmartPtr<InquiryArchived>>([&] {
        SmartPtr<InquiryRdModelProjection> const model
            = hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjection>(a.kept.back());
        inquiry->descriptionTitle("Drucker");
        inquiry->password("geheim");
        model->assignedChat()->postChat("Rita", "u1", "Hallo");
        model->assignedChat()->postChat("Anna", "u2", "Danke");
        model->description()->description("Der Drucker druckt nicht.");
        model->description()->updateContentToServerIfChanged();
        inquiry->close();
        return InquiryArchived::createArchive(model, inquiry);
    });
    ASSERT_EQ(a.first([&](Outcomes& o) {
        a.facade->findOrCreateInquiriesArchiveFromSupporter(a.supporter, a.keep(o), a.failed(o));
    }),
        "made InquiriesArchive~company-1 InquiriesArchive");
    a.client.run([&] { hx::smart_ptr::dynamic_pointer_cast<InquiriesArchive>(a.kept.back())->syncInquiry(archived); });

    std::string const archiveKey = "InquiriesArchive~company-1";
    std::string const entryFilter = ".[\"Inquiry{TILDE}" + name + "\"] // \"-\"";
    std::string stored;
    ASSERT_TRUE(hx::test::eventually([&] {
        stored = query(archiveKey, entryFilter);
        return stored != "-" && stored != "none";
    }));
    hx::test::ToolResult const inflated
        = hx::test::runTool({ "sh", "-c", "jq -r '.[0]' | base64 -d | zlib-flate -uncompress" }, { .input = stored });
    ASSERT_EQ(inflated.status, 0) << stored;
    EXPECT_EQ(hx::test::runTool({ "jq", "-e", ".[0][0]==\"1.1\"" }, { .input = inflated.out }).status, 0)
        << inflated.out;
    EXPECT_EQ(application::test::jqOutput(".[0][15] | map(.[0]) | index(\"cPswd\")", inflated.out), "null\n");
    EXPECT_EQ(inflated.out.find("geheim"), std::string::npos);

    // Gone from the store, then restored by another program from the entry as stored.
    Outcomes destroyed;
    a.client.run([&] { a.facade->destroyInquiry(inquiry, a.done(destroyed), a.failed(destroyed)); });
    ASSERT_TRUE(destroyed.reach(1));
    ASSERT_TRUE(hx::test::eventually([&] { return entry("Inquiry~" + name).empty(); }));
    SmartPtr<InquiryArchived> const back = InquiriesArchive::fromEntryText(stored);
    ASSERT_TRUE(back);
    ASSERT_EQ(b.first([&](Outcomes& o) {
        b.facade->findInquiriesFromCompanyAccountNameIdentity(
            CompanyAccountNameIdentity(number), b.keep(o), b.failed(o));
    }),
        "made " + cList + " Inquiries");
    SmartPtr<application::dm::Inquiries> const list = b.on<SmartPtr<application::dm::Inquiries>>(
        [&] { return hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiries>(b.kept.back()); });
    ASSERT_EQ(b.first([&](Outcomes& o) { b.facade->recreateInquiryFromArchive(back, list, b.keep(o), b.failed(o)); }),
        "made Inquiry~" + name + " Inquiry");
    std::string restored;
    ASSERT_TRUE(hx::test::eventually([&] {
        restored = entry("Inquiry~" + name);
        return field(restored, ".ExplicitState // \"-\"") == "[1]";
    })) << restored;
    EXPECT_EQ(field(restored, "[.InquiryId, .DescriptionTitle, (.cPswd // \"-\")] | join(\" \")"), "[1] Drucker -");
    EXPECT_EQ(query(cList, ".[\"Inquiry~" + name + "\"]"), "Inquiry~" + name);
    EXPECT_TRUE(hx::test::eventually(
        [&] { return query("InquiryDescription~" + name, ".Description // \"-\"") == "Der Drucker druckt nicht."; }));
    ASSERT_EQ(b.first([&](Outcomes& o) {
        b.facade->createInquiryRdModelProjection(application::dm::InquiryIdentity(name), b.keep(o), b.failed(o));
    }),
        "made InquiryRdModelProjection~" + name + " InquiryRdModelProjectionActive");
    // In the record's order, time first, then author.
    auto const postings = [](application::dm::ChatRecord const& record) {
        std::string all;
        for (auto const& [key, posting] : record)
            all += posting->author() + ":" + posting->postingText() + " ";
        return all;
    };
    std::string const archivedPostings = a.on<std::string>([&] { return postings(archived->content().chatRecords); });
    EXPECT_TRUE(archivedPostings == "Rita:Hallo Anna:Danke " || archivedPostings == "Anna:Danke Rita:Hallo ")
        << archivedPostings;
    EXPECT_EQ(b.on<std::string>([&] {
        return postings(
            hx::smart_ptr::dynamic_pointer_cast<InquiryRdModelProjection>(b.kept.back())->assignedChatRecords());
    }),
        archivedPostings);
    EXPECT_NE(query(archiveKey, entryFilter), "-");
}

// A restore under an identity where another program stored an object of another class is refused
// with sl_WrongType: the entry stays as it was and the list does not name it.
TEST_F(InquiriesOverStandInTest, ARestoreOntoAnEntryOfAnotherClassOverwritesNothing)
{
    std::string const number = a.loginWithAccount(password());
    std::string const rpc = gateway.mServer.settings["DEVSERVER_RPC"];
    ASSERT_EQ(application::test::jqOutput(".result",
                  application::test::standInCall(rpc, "kvs::combine",
                      R"(["Inquiry~occupied",[["$type","SessionName"],["$version","1.0"],["Inquiry","x"]]])")),
        "[]\n");
    std::string const before = entry("Inquiry~occupied");
    ASSERT_EQ(b.first([&](Outcomes& o) {
        b.facade->findInquiriesFromCompanyAccountNameIdentity(
            CompanyAccountNameIdentity(number), b.keep(o), b.failed(o));
    }),
        "made " + cList + " Inquiries");
    SmartPtr<application::dm::Inquiries> const list = b.on<SmartPtr<application::dm::Inquiries>>(
        [&] { return hx::smart_ptr::dynamic_pointer_cast<application::dm::Inquiries>(b.kept.back()); });
    SmartPtr<application::dm::InquiryArchived> const archived(
        new application::dm::InquiryArchived(application::dm::InquiryIdentity("occupied"), 42));
    EXPECT_EQ(
        b.first([&](Outcomes& o) { b.facade->recreateInquiryFromArchive(archived, list, b.keep(o), b.failed(o)); }),
        "error " + std::to_string(int(hx::sl_WrongType)));
    b.client.run([] {});
    EXPECT_EQ(entry("Inquiry~occupied"), before);
    EXPECT_NE(query(cList, ".[\"Inquiry~occupied\"] // \"-\""), "Inquiry~occupied");
}

} // namespace
} // namespace inquiries_over_stand_in
