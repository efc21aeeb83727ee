// One archive pass of the supporter's program (the test peer's own model) over a company's
// support requests kept at the local stand-in: what is archived, what leaves the list and what is
// erased, read back from the store with kvs::get and jq.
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

namespace {

using application::test::jsonText;
using hx::test::TestPeer;
using Fields = std::vector<std::pair<std::string, std::string>>;

std::string const cCompany = "company-7";

struct ArchivePassOverStandInTest : testing::Test {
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
        ASSERT_EQ(application::test::jqOutput(".result", application::test::standInCall(rpc(), "kvs::combine", params)),
            "[]\n")
            << key;
    }
    // The entry's field names that begin with `prefix`, sorted and joined by spaces; "none" without one.
    std::string fieldsOf(std::string const& key, std::string const& prefix)
    {
        std::string const entry = application::test::standInEntry(rpc(), key);
        if (entry.empty())
            return "none";
        return application::test::withoutLineEnd(application::test::jqOutput(
            "[keys[] | select(startswith(" + jsonText(prefix) + "))] | sort | join(\" \")", entry));
    }
    // A listed request of the company.
    void request(std::string const& name, Fields fields)
    {
        std::string const identity = "Inquiry~" + name;
        fields.emplace_back("lastmodified", application::dm::asJsonString(hx::time::DateTime(1600000000, 0)));
        ASSERT_NO_FATAL_FAILURE(write(identity, "Inquiry", fields));
        ASSERT_NO_FATAL_FAILURE(write("Inquiries~" + cCompany, "Inquiries", { { identity, identity } }));
    }

    hx::test::GatewaySocks gateway;
    TestPeer peer { std::vector<std::string> { "--alone" } };
};

// An open case and a session-only request with its session stay; a session-only request without
// session or client and an erased one are erased from the list, the archive and the store; a
// closed case whose copy cannot be made stays listed and its error is the result.
TEST_F(ArchivePassOverStandInTest, APassErasesDeadRequestsAndKeepsWhatItCannotArchive)
{
    ASSERT_NO_FATAL_FAILURE(write("CompanyAccount~" + cCompany, "CompanyAccount", {}));
    ASSERT_NO_FATAL_FAILURE(write("Inquiries~" + cCompany, "Inquiries", {}));
    application::dm::InquiryArchived const earlier(application::dm::InquiryIdentity("erased"), 5);
    ASSERT_NO_FATAL_FAILURE(write("InquiriesArchive~" + cCompany, "InquiriesArchive",
        { { application::dm::ServerDO::createKey("Inquiry~erased"),
            application::dm::InquiriesArchive::entryText(earlier) } }));
    ASSERT_EQ(fieldsOf("InquiriesArchive~" + cCompany, "Inquiry"), "Inquiry{TILDE}erased");
    ASSERT_NO_FATAL_FAILURE(request("closed", { { "ExplicitState", "[1]" }, { "ReasonOfCreation", "[1]" } }));
    ASSERT_NO_FATAL_FAILURE(request("open", { { "ExplicitState", "[0]" }, { "ReasonOfCreation", "[2]" } }));
    ASSERT_NO_FATAL_FAILURE(
        request("withSession", { { "ReasonOfCreation", "[4]" }, { "AssignedRemoteAccess", "home-x/Session~1" } }));
    ASSERT_NO_FATAL_FAILURE(request("sessionOver", { { "ReasonOfCreation", "[4]" } }));
    ASSERT_NO_FATAL_FAILURE(request("erased", { { "ExplicitState", "[2]" }, { "ReasonOfCreation", "[1]" } }));
    ASSERT_EQ(fieldsOf("Inquiries~" + cCompany, "Inquiry~"),
        "Inquiry~closed Inquiry~erased Inquiry~open Inquiry~sessionOver Inquiry~withSession");

    // The closed case has no chats here: its read model, and so its archive copy, cannot be
    // made; that error is the pass's result and the case stays listed, not archived.
    EXPECT_EQ(peer.call("archive-pass " + TestPeer::encode(cCompany)), "ok " + std::to_string(int(hx::hx_WrongName)));

    EXPECT_TRUE(hx::test::eventually([&] {
        return fieldsOf("Inquiries~" + cCompany, "Inquiry~") == "Inquiry~closed Inquiry~open Inquiry~withSession";
    })) << fieldsOf("Inquiries~" + cCompany, "Inquiry~");
    EXPECT_TRUE(hx::test::eventually([&] { return fieldsOf("InquiriesArchive~" + cCompany, "Inquiry") == ""; }))
        << fieldsOf("InquiriesArchive~" + cCompany, "Inquiry");
    for (char const* gone : { "Inquiry~erased", "Inquiry~sessionOver" })
        EXPECT_TRUE(hx::test::eventually([&] { return application::test::standInEntry(rpc(), gone).empty(); }))
            << gone << " still stored";
    for (char const* kept : { "Inquiry~closed", "Inquiry~open", "Inquiry~withSession" })
        EXPECT_FALSE(application::test::standInEntry(rpc(), kept).empty()) << kept;
}

} // namespace
