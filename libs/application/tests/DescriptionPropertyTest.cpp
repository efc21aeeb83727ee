// The kept user descriptions as values inside other values: their type descriptions, the empty
// pointer in both message forms, and a description read whole through its pointer, also where an
// owner or a client record carries one.
#include "hx_test/MessageForms.h"

#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/LastingUserDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace description_property_test {
namespace {

using application::dm::LastingUserDescription;
using application::dm::OwnerOfInquiryDescription;

TEST(DescriptionProperty, TypeDescriptions)
{
    struct Row {
        sl::TypeInfo const* type;
        char const* xmlName;
        char const* cppName;
        uint32_t traits;
    };
    Row const rows[] = {
        { sl::RpcProperty<LastingUserDescription>::getStaticTypeInfo(), "anonymous", "anonymous",
            sl::TypeInfo::IS_CLASS },
        { sl::RpcProperty<OwnerOfInquiryDescription>::getStaticTypeInfo(), "anonymous", "anonymous",
            sl::TypeInfo::IS_CLASS },
        { sl::RpcProperty<SmartPtr<LastingUserDescription>>::getStaticTypeInfo(), "anonymous",
            "hx::smart_ptr::SmartPtr<anonymous>", sl::TypeInfo::IS_SMART_POINTER },
        { sl::RpcProperty<SmartPtr<OwnerOfInquiryDescription>>::getStaticTypeInfo(), "anonymous",
            "hx::smart_ptr::SmartPtr<anonymous>", sl::TypeInfo::IS_SMART_POINTER },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.cppName);
        EXPECT_EQ(row.type->mXmlName, row.xmlName);
        EXPECT_EQ(row.type->GetCppName(), row.cppName);
        EXPECT_EQ(row.type->mTypeTraits, row.traits);
    }
    // Made once.
    EXPECT_EQ(sl::RpcProperty<LastingUserDescription>::getStaticTypeInfo(), rows[0].type);
}

TEST(DescriptionProperty, AnEmptyPointerIsNothingInJsonAndANullReferenceInXml)
{
    SmartPtr<LastingUserDescription> none;
    auto writeNone
        = [&](sl::Message& message) { sl::RpcProperty<SmartPtr<LastingUserDescription>>::serialize(message, &none); };
    // Between two values it adds no item.
    EXPECT_EQ(hx::test::writtenText(false,
                  [&](sl::Message& message) {
                      message.WriteString("a");
                      writeNone(message);
                      message.WriteString("b");
                  }),
        "[\"a\",\"b\"]");
    std::string const xml = hx::test::writtenText(true, writeNone);
    EXPECT_NE(xml.find("\"NULL\""), std::string::npos) << xml;
    SmartPtr<LastingUserDescription> read(new LastingUserDescription());
    sl::RpcProperty<SmartPtr<LastingUserDescription>>::deserialize(&read, *hx::test::readerOf(true, xml));
    EXPECT_TRUE(read.isNull());
}

TEST(DescriptionProperty, APointerReadsTheWholeDescriptionInBothForms)
{
    SmartPtr<OwnerOfInquiryDescription> const written(
        new OwnerOfInquiryDescription("Rita", true, application::dm::UserIdentity("h/Supporter~7")));
    for (bool const xml : { false, true }) {
        SCOPED_TRACE(xml ? "XML" : "JSON");
        std::string const text = hx::test::writtenText(xml, [&](sl::Message& message) {
            sl::RpcProperty<SmartPtr<OwnerOfInquiryDescription>>::serialize(
                message, const_cast<SmartPtr<OwnerOfInquiryDescription>*>(&written));
        });
        if (!xml) {
            EXPECT_EQ(text, written->storedText());
        }
        SmartPtr<OwnerOfInquiryDescription> read;
        sl::RpcProperty<SmartPtr<OwnerOfInquiryDescription>>::deserialize(&read, *hx::test::readerOf(xml, text));
        ASSERT_FALSE(read.isNull());
        EXPECT_NE(read.get(), written.get());
        EXPECT_TRUE(read->isSameUser(application::dm::UserIdentity("h/Supporter~7")));
        EXPECT_EQ(read->storedText(), written->storedText());
    }
}

TEST(DescriptionProperty, RecordsThatCarryADescriptionReadItOrFail)
{
    std::string const user = "[\"1.1\",\"h/U~1\",\"Computer~pc1\",\"CompanyAccount~A1\",\"\",\"pc1/anna\",\"Anna\","
                             "\"Missing_Privileges\",1,\"Follow_User\",\"uuid15characters\",\"anna\"]";
    struct Row {
        char const* name;
        std::string text;
        bool reads;
    };
    Row const owners[] = {
        { "whole", "[[\"1.0\"," + user + ",\"2026-12-17T09:00:00.000Z\"]]", true },
        { "user not a record", "[[\"1.0\",\"h/U~1\",\"2026-12-17T09:00:00.000Z\"]]", false },
        { "user cut short", "[[\"1.0\",[\"1.1\",\"h/U~1\"],\"2026-12-17T09:00:00.000Z\"]]", false },
        { "no user", "[[\"1.0\"]]", false },
    };
    for (Row const& row : owners) {
        SCOPED_TRACE(row.name);
        SmartPtr<OwnerOfInquiryDescription> const read = OwnerOfInquiryDescription::fromStoredText(row.text);
        EXPECT_EQ(!read.isNull(), row.reads);
        if (read) {
            EXPECT_TRUE(read->isSameUser(application::dm::UserIdentity("h/U~1")));
        }
    }
    SmartPtr<application::dm::ClientInInquiryDescription> const client
        = application::dm::ClientInInquiryDescription::fromStoredText(
            "[[\"1.0\"," + user + ",\"2026-12-17T09:00:00.000Z\",\"JoinByClientAgain\",\"UnknownLeaveReason\"]]");
    ASSERT_FALSE(client.isNull());
    EXPECT_EQ(client->displayName(), "Anna");
    EXPECT_TRUE(application::dm::ClientInInquiryDescription::fromStoredText(
        "[[\"1.0\",[],\"2026-12-17T09:00:00.000Z\",\"\",\"\"]]")
                    .isNull());
}

} // namespace
} // namespace description_property_test
