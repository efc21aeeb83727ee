#include "InquiryAbstracts.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using application::dm::InquiryAbstractValue;
using application::test::expectSameAbstract;
using application::test::hostileAbstract;
using application::test::jsonOf;

namespace {

// jq's output of `filter` over the JSON text, given the named texts as $arguments.
std::string jq(std::string const& json, std::string const& filter, std::vector<std::string> const& arguments = {})
{
    std::vector<std::string> command { "jq", "-j", "-c" };
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.push_back(filter);
    hx::test::ToolRun how;
    how.input = json;
    hx::test::ToolResult const result = hx::test::runTool(command, how);
    EXPECT_EQ(result.status, 0) << filter << "\n" << json;
    return result.out;
}

void expectDefaults(InquiryAbstractValue const& abstract)
{
    expectSameAbstract(abstract, InquiryAbstractValue());
}

} // namespace

TEST(InquiryAbstractValue, EveryFieldReadsBackAndSitsWhereAnOutsideReaderLooks)
{
    SmartPtr<InquiryAbstractValue> const written = hostileAbstract();
    std::string const json = jsonOf(*written);
    SmartPtr<InquiryAbstractValue> const read = InquiryAbstractValue::createFromJson(json);
    ASSERT_TRUE(read);
    expectSameAbstract(*read, *written);
    EXPECT_EQ(read->getType(), "InquiryAbstractValue");
    EXPECT_EQ(static_cast<InquiryAbstractValue const&>(*read).getVersion(), "1.3");

    struct Case {
        char const* filter;
        std::string expected;
    };
    Case const cases[] = {
        { ".[0]|length", "18" },
        { ".[0][0]", "1.3" },
        { ".[0][1]", application::test::cHostileAbstractText },
        { ".[0][6]", "Firma \xc3\x9f" },
        { ".[0][9][2]", "9" },
        { ".[0][10][0]", "1.0" },
        { ".[0][10][1][0][0][0]", "[\"2014-03-07T08:05:03:123Z\",\"Alice\"]" },
        { ".[0][10][1][0][1:4]", "[\"1.0\",\"CHAT\",\"Alice\"]" },
        { ".[0][10][1][0][4]", application::test::cHostileAbstractText },
        { ".[0][10][1][1][2]", "LOG" },
        { ".[0][11][1][0][2]", "COMMENT" },
        // Unsigned 32-bit values travel as their signed bit pattern.
        { ".[0][12]", "-294967296" },
        { ".[0][13:15]", "[true,true]" },
        { ".[0][15]", "SupporterCreatedSupportCaseFromSession" },
        { ".[0][16]", "2014-03-07T07:56:40:007Z" },
        { ".[0][17]", "2014-03-07T10:43:20:999Z" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(jq(json, c.filter), c.expected) << c.filter;
}

TEST(InquiryAbstractValue, OlderFormsLeaveTheFieldsTheyLackAtTheirDefaults)
{
    SmartPtr<InquiryAbstractValue> const written = hostileAbstract();
    std::string const json = jsonOf(*written);
    struct Case {
        char const* version;
        int items;
        bool reason;
        bool created;
        bool ended;
    };
    Case const cases[] = {
        { "1.0", 15, false, false, false },
        // Items a form's version does not have are not read, even when present.
        { "1.0", 18, false, false, false },
        { "1.1", 16, true, false, false },
        { "1.2", 17, true, true, false },
        { "1.3", 18, true, true, true },
        { "*", 18, true, true, true },
        { "2.0", 18, true, true, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " with " + std::to_string(c.items) + " items");
        std::string const older = jq(json, ".[0][0]=$v | .[0] |= .[0:$n]",
            { "--arg", "v", c.version, "--argjson", "n", std::to_string(c.items) });
        SmartPtr<InquiryAbstractValue> const read = InquiryAbstractValue::createFromJson(older);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->loggedOnUserName, written->loggedOnUserName);
        EXPECT_EQ(read->hasCompany, true);
        EXPECT_EQ(read->reasonOfCreation, c.reason ? written->reasonOfCreation : application::dm::Unknown_Reason);
        EXPECT_EQ(read->creationTime, c.created ? written->creationTime : application::dm::DateTime());
        EXPECT_EQ(read->lastAssignedSessionEndTime,
            c.ended ? written->lastAssignedSessionEndTime : application::dm::DateTime());
    }
}

TEST(InquiryAbstractValue, StoredTextsEditedByHandReadAsFarAsTheFormAllows)
{
    std::string const json = jsonOf(*hostileAbstract());
    struct Case {
        char const* name;
        char const* filter;
        std::function<void(InquiryAbstractValue const&)> check;
    };
    Case const cases[] = {
        { "a reason the table does not know", ".[0][15]=\"NoSuchReason\"",
            [](auto const& a) { EXPECT_EQ(a.reasonOfCreation, application::dm::Unknown_Reason); } },
        { "an unknown reason as it is written", ".[0][15]=\"unknown ReasonOfInquiryCreation id (9)\"",
            [](auto const& a) { EXPECT_EQ(a.reasonOfCreation, application::dm::Unknown_Reason); } },
        { "another known reason", ".[0][15]=\"SessionForRemoteHostAccess\"",
            [](auto const& a) { EXPECT_EQ(a.reasonOfCreation, application::dm::SessionForRemoteHostAccess); } },
        { "a posting kind nobody knows", ".[0][10][1][0][2]=\"SHOUT\"",
            [](auto const& a) {
                ASSERT_EQ(a.chatRecord.size(), 2u);
                EXPECT_EQ(a.chatRecord.begin()->second->type(), application::dm::UNKNOWN);
                EXPECT_EQ(a.chatRecord.begin()->second->text(), application::test::cHostileAbstractText);
            } },
        { "a second posting under the first one's key", ".[0][10][1] += [.[0][10][1][0] | .[4]=\"later\"]",
            [](auto const& a) {
                ASSERT_EQ(a.chatRecord.size(), 2u);
                EXPECT_EQ(a.chatRecord.begin()->second->text(), application::test::cHostileAbstractText);
            } },
        { "an entry without its posting", ".[0][11][1][0] |= .[0:1]",
            [](auto const& a) {
                ASSERT_EQ(a.historyRecord.size(), 1u);
                EXPECT_FALSE(a.historyRecord.begin()->second);
                EXPECT_EQ(a.elapsedSeconds, 4000000000u);
            } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        SmartPtr<InquiryAbstractValue> const read = InquiryAbstractValue::createFromJson(jq(json, c.filter));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->companyName, "Firma \xc3\x9f");
        c.check(*read);
    }
}

TEST(InquiryAbstractValue, TextsThatAreNoAbstractGiveOneAtItsDefaults)
{
    std::string const json = jsonOf(*hostileAbstract());
    std::string const cases[] = {
        "",
        "[]",
        "{}",
        "not json",
        "[[]]",
        "[[\"1.3\"]]",
        "[[1,2,3]]",
        json.substr(0, json.size() / 2),
        jq(json, ".[0] |= .[0:17]"),
        jq(json, ".[0][12]=\"many\""),
        jq(json, ".[0][10][1][0][6]=\"token\""),
        std::string(100000, '['),
    };
    for (auto const& text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        SmartPtr<InquiryAbstractValue> const read = InquiryAbstractValue::createFromJson(text);
        ASSERT_TRUE(read);
        // Never half an abstract: nothing of what was read before the fault stays.
        expectDefaults(*read);
    }
}
