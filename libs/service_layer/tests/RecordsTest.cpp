#include "network/CompanyProperties.h"
#include "network/SupporterDescriptionValue.h"
#include "rpc/ArgCoding.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace service;
using service::middleware::encodeArgs;

namespace {

std::string written(sl::ISerializable const& value)
{
    sl::JsonMessage message;
    value.serialize(message);
    return message.asCompactString();
}

SmartPtr<SupporterDescriptionValue> readSupporter(std::string const& text)
{
    SmartPtr<SupporterDescriptionValue> value(
        new SupporterDescriptionValue("old", "old@x", "1", static_cast<SupporterRole>(supporter | supporterAdmin)));
    sl::JsonMessage message;
    message.reset("[" + text + "]");
    value->deserialize(message);
    return value;
}

} // namespace

TEST(SupporterDescriptionValue, WrittenAsTheArrayOfItsFields)
{
    struct Case {
        SupporterDescriptionValue value;
        std::string text;
    };
    Case const cases[] = {
        { SupporterDescriptionValue(), R"([["1.0","","","",["localAdmin"]]])" },
        { SupporterDescriptionValue("Name", "a@b", "+1", static_cast<SupporterRole>(5)),
            R"([["1.0","a@b","Name","+1",["localAdmin","supporterAdmin"]]])" },
        { SupporterDescriptionValue("N", "e", "p", static_cast<SupporterRole>(6)),
            R"([["1.0","e","N","p",["supporter","supporterAdmin"]]])" },
        { SupporterDescriptionValue("N\"q", "e", "p", static_cast<SupporterRole>(0)),
            R"([["1.0","e","N\"q","p",[]]])" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(written(c.value), c.text);
}

TEST(SupporterDescriptionValue, ReadingReplacesTheRolesAndKeepsTheVersionRead)
{
    // The role list must be an array.
    EXPECT_ANY_THROW(readSupporter(R"(["1.0","e","n","p","supporter"])"));
    SmartPtr<SupporterDescriptionValue> value
        = readSupporter(R"(["2.0","e@x","Name","",["supporterAdmin","localAdmin","localAdmin"]])");
    EXPECT_EQ(value->mVersion, "2.0");
    EXPECT_EQ(value->mEmail, "e@x");
    EXPECT_EQ(value->mName, "Name");
    EXPECT_EQ(value->mRoles, 5);
    EXPECT_EQ(written(*value), R"([["1.0","e@x","Name","",["localAdmin","supporterAdmin"]]])");
    EXPECT_EQ(readSupporter(R"(["1.0","e","n","p",[]])")->mRoles, 0);
    // A text that names no role adds nothing.
    EXPECT_EQ(readSupporter(R"(["1.0","e","n","p",["Supporter","supporter"]])")->mRoles, 2);
}

TEST(SupporterRole, TextsBothWays)
{
    EXPECT_EQ(toString(supporter), "supporter");
    EXPECT_EQ(toString(static_cast<SupporterRole>(3)), "unknown SupporterRole id (3)");
    EXPECT_EQ(toString(static_cast<SupporterRole>(8)), "unknown SupporterRole id (8)");
    EXPECT_EQ(fromString("supporterAdmin"), supporterAdmin);
    std::istringstream in("Supporter");
    SupporterRole role = localAdmin;
    in >> role;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(role, localAdmin);
}

TEST(CompanyProperties, WrittenWithItsSupportersAndReadBack)
{
    CompanyProperties empty;
    EXPECT_EQ(written(empty), R"([["1.0","","",[]]])");
    CompanyProperties company;
    company.mEmail = "c@x";
    company.mName = "Co";
    company.mSupporters.push_back(new SupporterDescriptionValue("A", "a@x", "", supporter));
    company.mSupporters.push_back(new SupporterDescriptionValue());
    std::string const text
        = R"([["1.0","c@x","Co",[["1.0","a@x","A","",["supporter"]],["1.0","","","",["localAdmin"]]]]])";
    EXPECT_EQ(written(company), text);

    sl::JsonMessage message;
    message.reset(R"([["0.9","c@x","Co",[["1.0","a@x","A","",["supporter"]]]]])");
    CompanyProperties read;
    read.deserialize(message);
    EXPECT_EQ(read.mVersion, "0.9");
    ASSERT_EQ(read.mSupporters.size(), 1u);
    EXPECT_EQ(read.mSupporters[0]->mEmail, "a@x");
    EXPECT_EQ(written(read), R"([["1.0","c@x","Co",[["1.0","a@x","A","",["supporter"]]]]])");
}

TEST(ArgCoding, ParamsAreArraysOfTheValuesInOrder)
{
    std::map<std::string, std::string> const map { { "b", "2" }, { "a", "1" } };
    std::deque<std::string> const keys { "x" };
    EXPECT_EQ(encodeArgs(), "[]");
    EXPECT_EQ(encodeArgs(std::string("k"), std::string("c"), map, keys), R"(["k","c",[["a","1"],["b","2"]],["x"]])");
    EXPECT_EQ(encodeArgs(std::map<std::string, std::string>(), std::deque<std::string>(), 7u), "[[],[],7]");
}
