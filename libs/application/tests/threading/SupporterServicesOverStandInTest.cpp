// The supporter-side services of the supporter's program (the test peer's own model) over a
// company's support requests kept at the local stand-in: one archive pass (what is archived, what
// leaves the list and what is erased), new requests made for the supporter, and the refresh of the
// requests he reserves, read back from the store with kvs::get and jq.
#include "StandInFixtures.h"

#include "hx_test/Eventually.h"
#include "hx_test/TestPeer.h"

#include "domainmodel/ServerDO.h"
#include "domainmodel/StoredForm.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiryArchived.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Named apart from the other stand-in tests' helpers, which a unity batch puts beside these.
namespace supporter_services_over_stand_in {
namespace {

using application::test::jqOutput;
using application::test::jsonText;
using application::test::withoutLineEnd;
using hx::test::TestPeer;
using Fields = std::vector<std::pair<std::string, std::string>>;

std::string const cCompany = "company-7";
std::string const cAccount = "CompanyAccount~" + cCompany;
std::string const cList = "Inquiries~" + cCompany;
std::string const cArchive = "InquiriesArchive~" + cCompany;

struct SupporterServicesOverStandInTest : testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_TRUE(peer.ready() || peer.firstLine() == "alone") << peer.firstLine();
        ASSERT_FALSE(application::test::startPeerModel(peer, gateway.mPort, rpc()).empty());
    }
    void TearDown() override { peer.call("model-stop"); }

    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }
    void write(std::string const& key, std::string const& type, Fields const& fields)
    {
        std::string entry = "[[\"$type\"," + jsonText(type) + "],[\"$version\",\"1.0\"]";
        for (auto const& [name, value] : fields)
            entry.append(",[").append(jsonText(name)).append(",").append(jsonText(value)).append("]");
        std::string params = "[";
        params.append(jsonText(key)).append(",").append(entry).append("]]");
        ASSERT_EQ(jqOutput(".result", application::test::standInCall(rpc(), "kvs::combine", params)), "[]\n") << key;
    }
    // The company's account without supporters, its empty list and archive.
    void company()
    {
        ASSERT_NO_FATAL_FAILURE(write(cAccount, "CompanyAccount", {}));
        ASSERT_NO_FATAL_FAILURE(write(cList, "Inquiries", {}));
        ASSERT_NO_FATAL_FAILURE(write(cArchive, "InquiriesArchive", {}));
    }
    // The entry's field names that begin with `prefix`, sorted and joined by spaces; "none" without one.
    std::string fieldsOf(std::string const& key, std::string const& prefix)
    {
        std::string const entry = application::test::standInEntry(rpc(), key);
        if (entry.empty())
            return "none";
        return withoutLineEnd(
            jqOutput("[keys[] | select(startswith(" + jsonText(prefix) + "))] | sort | join(\" \")", entry));
    }
    // A listed request of the company.
    void request(std::string const& name, Fields fields)
    {
        std::string const identity = "Inquiry~" + name;
        fields.emplace_back("lastmodified", application::dm::asJsonString(hx::time::DateTime(1600000000, 0)));
        ASSERT_NO_FATAL_FAILURE(write(identity, "Inquiry", fields));
        ASSERT_NO_FATAL_FAILURE(write(cList, "Inquiries", { { identity, identity } }));
    }
    // The three chats of the request `name` at the stand-in, as the request factory leaves them;
    // the request's keys that name them.
    Fields chatsOf(std::string const& name)
    {
        Fields named;
        for (char const* key : { "AssignedChat", "AssignedHistory", "SupportNotes" }) {
            std::string const chat = name + "-" + key;
            for (char const* part : { "ChatRecordOnServer", "CurrentPosting" })
                write(std::string(part) + "~" + chat, part, {});
            named.emplace_back(key, "Chat~" + chat);
        }
        return named;
    }
    // The display names of the request's reserving, assigned and last assigned owner ("-" for none).
    std::string owners(std::string const& identity)
    {
        return withoutLineEnd(jqOutput("[.cReservedBy, .cAssignedTo, .cLastAssignedTo]"
                                       " | map(if . then fromjson | .[0][1][6] else \"-\" end) | join(\" \")",
            application::test::standInEntry(rpc(), identity)));
    }
    // The peer's reply, its words decoded after "ok ".
    static std::string decoded(std::string const& reply)
    {
        return reply.rfind("ok ", 0) == 0 ? "ok " + TestPeer::decode(reply.substr(3)) : reply;
    }
    // The supporter "Rita" of the company, published by the peer; his address.
    std::string publishSupporter()
    {
        std::string const published = decoded(peer.call(
            "supporter-publish " + TestPeer::encode(cAccount) + " " + TestPeer::encode("CompanyAccountName~7")));
        EXPECT_EQ(published.rfind("ok ", 0), 0u) << published;
        return published.substr(3);
    }
    // A new request of the supporter (`kind` plain or remote); its identity, or the peer's reply.
    std::string createRequest(std::string const& kind)
    {
        std::string const reply = decoded(peer.call("request-create " + TestPeer::encode(cCompany) + " " + kind));
        return reply.rfind("ok ", 0) == 0 ? reply.substr(3) : reply;
    }

    hx::test::GatewaySocks gateway;
    TestPeer peer { std::vector<std::string> { "--alone" } };
};

// An open case and a session-only request with its session stay; a session-only request without
// session or client and an erased one are erased from the list, the archive and the store; a
// closed case whose copy cannot be made stays listed and its error is the result.
TEST_F(SupporterServicesOverStandInTest, APassErasesDeadRequestsAndKeepsWhatItCannotArchive)
{
    ASSERT_NO_FATAL_FAILURE(write(cAccount, "CompanyAccount", {}));
    ASSERT_NO_FATAL_FAILURE(write(cList, "Inquiries", {}));
    application::dm::InquiryArchived const earlier(application::dm::InquiryIdentity("erased"), 5);
    ASSERT_NO_FATAL_FAILURE(write(cArchive, "InquiriesArchive",
        { { application::dm::ServerDO::createKey("Inquiry~erased"),
            application::dm::InquiriesArchive::entryText(earlier) } }));
    ASSERT_EQ(fieldsOf(cArchive, "Inquiry"), "Inquiry{TILDE}erased");
    ASSERT_NO_FATAL_FAILURE(request("closed", { { "ExplicitState", "[1]" }, { "ReasonOfCreation", "[1]" } }));
    ASSERT_NO_FATAL_FAILURE(request("open", { { "ExplicitState", "[0]" }, { "ReasonOfCreation", "[2]" } }));
    ASSERT_NO_FATAL_FAILURE(
        request("withSession", { { "ReasonOfCreation", "[4]" }, { "AssignedRemoteAccess", "home-x/Session~1" } }));
    ASSERT_NO_FATAL_FAILURE(request("sessionOver", { { "ReasonOfCreation", "[4]" } }));
    ASSERT_NO_FATAL_FAILURE(request("erased", { { "ExplicitState", "[2]" }, { "ReasonOfCreation", "[1]" } }));
    ASSERT_EQ(fieldsOf(cList, "Inquiry~"),
        "Inquiry~closed Inquiry~erased Inquiry~open Inquiry~sessionOver Inquiry~withSession");

    // The closed case has no chats here, which no request factory leaves: its read model, and so
    // its archive copy, cannot be made; that error is the pass's result and the case stays
    // listed, not archived.
    EXPECT_EQ(peer.call("archive-pass " + TestPeer::encode(cCompany)), "ok " + std::to_string(int(hx::hx_WrongName)));

    EXPECT_TRUE(hx::test::eventually([&] {
        return fieldsOf(cList, "Inquiry~") == "Inquiry~closed Inquiry~open Inquiry~withSession";
    })) << fieldsOf(cList, "Inquiry~");
    EXPECT_TRUE(hx::test::eventually([&] { return fieldsOf(cArchive, "Inquiry") == ""; }))
        << fieldsOf(cArchive, "Inquiry");
    for (char const* gone : { "Inquiry~erased", "Inquiry~sessionOver" })
        EXPECT_TRUE(hx::test::eventually([&] { return application::test::standInEntry(rpc(), gone).empty(); }))
            << gone << " still stored";
    for (char const* kept : { "Inquiry~closed", "Inquiry~open", "Inquiry~withSession" })
        EXPECT_FALSE(application::test::standInEntry(rpc(), kept).empty()) << kept;
}

// A closed case with its chats is copied into the archive with its values and, as the company has
// no other supporter, leaves the list and the store; the open case beside it stays; every copy was
// made, so the result is 0.
TEST_F(SupporterServicesOverStandInTest, AClosedCaseWithItsChatsIsArchivedAndLeavesTheList)
{
    ASSERT_NO_FATAL_FAILURE(company());
    Fields closed;
    ASSERT_NO_FATAL_FAILURE(closed = chatsOf("closed"));
    closed.insert(closed.end(),
        { { "ExplicitState", "[1]" }, { "ReasonOfCreation", "[2]" }, { "InquiryId", "[12]" },
            { "DescriptionTitle", "Drucker streikt" } });
    ASSERT_NO_FATAL_FAILURE(request("closed", closed));
    Fields open;
    ASSERT_NO_FATAL_FAILURE(open = chatsOf("open"));
    open.insert(open.end(), { { "ExplicitState", "[0]" }, { "ReasonOfCreation", "[2]" } });
    ASSERT_NO_FATAL_FAILURE(request("open", open));

    EXPECT_EQ(peer.call("archive-pass " + TestPeer::encode(cCompany)), "ok 0");

    std::string const key = application::dm::ServerDO::createKey("Inquiry~closed");
    EXPECT_TRUE(hx::test::eventually([&] { return fieldsOf(cArchive, "Inquiry") == key; }))
        << fieldsOf(cArchive, "Inquiry");
    std::string const stored = withoutLineEnd(
        jqOutput(".[" + jsonText(key) + "] // \"\"", application::test::standInEntry(rpc(), cArchive)));
    SmartPtr<application::dm::InquiryArchived> const copy = application::dm::InquiriesArchive::fromEntryText(stored);
    ASSERT_TRUE(copy) << stored;
    EXPECT_EQ(copy->identity(), "Inquiry~closed");
    EXPECT_EQ(copy->inquiryId(), 12u);
    EXPECT_EQ(copy->content().title, "Drucker streikt");
    EXPECT_NE(copy->content().stateFlags & application::dm::InquiryArchived::Closed, 0u);
    EXPECT_EQ(copy->content().persistantValues.count("AssignedChat"), 0u) << "the chats' identities stay out";

    EXPECT_TRUE(hx::test::eventually([&] { return fieldsOf(cList, "Inquiry~") == "Inquiry~open"; }))
        << fieldsOf(cList, "Inquiry~");
    EXPECT_TRUE(hx::test::eventually([&] { return application::test::standInEntry(rpc(), "Inquiry~closed").empty(); }))
        << "the closed case is still stored";
    EXPECT_FALSE(application::test::standInEntry(rpc(), "Inquiry~open").empty());
}

// Without a supporter the creation fails with 60; a new request of the supporter, without a
// session and with one for remote access, is answered once the company's read models show it,
// and the store holds it listed, reserved and assigned to him, with its chats.
TEST_F(SupporterServicesOverStandInTest, ANewRequestIsAnsweredOnceTheReadModelsShowIt)
{
    ASSERT_NO_FATAL_FAILURE(company());
    std::string const refused = createRequest("plain");
    EXPECT_EQ(refused.rfind("error " + std::to_string(int(hx::vorna_InvalidParameter)) + " ", 0), 0u) << refused;
    EXPECT_EQ(fieldsOf(cList, "Inquiry~"), "");

    std::string const rita = publishSupporter();
    struct Case {
        char const* kind;
        char const* reason;
        bool session;
    };
    std::vector<std::string> made;
    for (Case const& c : { Case { "plain", "[2]", false }, Case { "remote", "[4]", true } }) {
        SCOPED_TRACE(c.kind);
        std::string const identity = createRequest(c.kind);
        ASSERT_EQ(identity.rfind("Inquiry~", 0), 0u) << identity;
        made.push_back(identity);
        EXPECT_TRUE(hx::test::eventually([&] { return owners(identity) == "Rita Rita Rita"; })) << owners(identity);
        std::string const entry = application::test::standInEntry(rpc(), identity);
        EXPECT_EQ(withoutLineEnd(jqOutput(".ReasonOfCreation", entry)), c.reason);
        EXPECT_EQ(withoutLineEnd(jqOutput(".cReservedBy | fromjson | .[0][1][1]", entry)), rita);
        EXPECT_EQ(withoutLineEnd(jqOutput(".AssignedRemoteAccess // \"\" | length > 0", entry)),
            c.session ? "true" : "false");
        for (char const* key : { "AssignedChat", "AssignedHistory", "SupportNotes" }) {
            std::string const chat = withoutLineEnd(jqOutput("." + std::string(key) + " // \"\"", entry));
            ASSERT_EQ(chat.rfind("Chat~", 0), 0u) << key << ": " << chat;
            EXPECT_FALSE(application::test::standInEntry(rpc(), "ChatRecordOnServer~" + chat.substr(5)).empty()) << key;
        }
    }
    ASSERT_EQ(made.size(), 2u);
    std::string const listed = made[0] < made[1] ? made[0] + " " + made[1] : made[1] + " " + made[0];
    EXPECT_TRUE(hx::test::eventually([&] { return fieldsOf(cList, "Inquiry~") == listed; }))
        << fieldsOf(cList, "Inquiry~");
}

// The requests the supporter reserves follow his display name in the store: the first refresh and
// every new name rewrite their reserving, assigned and last assigned owners; the request another
// supporter (of the same name, at another address) reserves keeps its owners.
TEST_F(SupporterServicesOverStandInTest, ReservedRequestsFollowTheSupportersDisplayName)
{
    ASSERT_NO_FATAL_FAILURE(company());
    Fields other;
    ASSERT_NO_FATAL_FAILURE(other = chatsOf("other"));
    other.insert(other.end(),
        { { "ReasonOfCreation", "[2]" }, { "cReservedBy", application::test::ownerEntry("home-o/Supporter~9") } });
    ASSERT_NO_FATAL_FAILURE(request("other", other));
    publishSupporter();
    std::vector<std::string> const his { createRequest("plain"), createRequest("plain") };
    for (std::string const& identity : his)
        ASSERT_EQ(identity.rfind("Inquiry~", 0), 0u) << identity;
    ASSERT_EQ(owners("Inquiry~other"), "Rita - -");

    ASSERT_EQ(peer.call("supporter-rename " + TestPeer::encode("Rita Neu")), "ok");
    EXPECT_EQ(peer.call("refresh-start " + TestPeer::encode(cCompany)), "ok 0");
    for (std::string const& identity : his)
        EXPECT_TRUE(hx::test::eventually([&] { return owners(identity) == "Rita Neu Rita Neu Rita Neu"; }))
            << identity << ": " << owners(identity);

    ASSERT_EQ(peer.call("supporter-rename " + TestPeer::encode("Rita Alt")), "ok");
    for (std::string const& identity : his)
        EXPECT_TRUE(hx::test::eventually([&] { return owners(identity) == "Rita Alt Rita Alt Rita Alt"; }))
            << identity << ": " << owners(identity);
    EXPECT_EQ(owners("Inquiry~other"), "Rita - -");
}

} // namespace

} // namespace supporter_services_over_stand_in
