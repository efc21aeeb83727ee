/*
 * Checks that an identity is one text, split into type and name at its first tilde, and what
 * follows from that for building, comparing and storing it. The table fixes the rules for
 * splitting and for a name that is already a complete identity; the later tests show typed
 * identities, byte order, the JSON form and the identity list relying on the same text.
 */
#include "domainmodel/Identity.h"

#include "presentation/JsonMessage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using application::dm::CompanyAccountIdentity;
using application::dm::ComputerIdentity;
using application::dm::IdentitiesBase;
using application::dm::Identity;
using application::dm::SessionNameIdentity;

// The two flags are independent: "Inquiry~42~7" has a type and a name but no valid format, while
// "Configuration" has a valid format but no type.
struct IdentityRow {
    char const* what;
    Identity identity;
    std::string text, type, name;
    bool validFormat, typeAndName;
};

TEST(Identity, PartsAndFormatChecks)
{
    // A name with a tilde after its first character is taken as a complete identity and the given
    // type is dropped: type "Inquiry" with name "42~7" gives "42~7", whose type is "42". A leading
    // tilde does not count as a separator there, so "~42" still gets the type in front and becomes
    // "Inquiry~~42". A second tilde in the final text makes the format invalid, but the split
    // stays at the first one.
    IdentityRow const rows[] = {
        { "empty object name", Identity("Inquiry", ""), "", "", "", true, false },
        { "empty name, empty type", Identity("", ""), "", "", "", true, false },
        { "type and name", Identity("Inquiry", "42"), "Inquiry~42", "Inquiry", "42", true, true },
        { "local singleton", Identity(std::string("Configuration")), "Configuration", "", "Configuration", true,
            false },
        { "second tilde in the name", Identity(std::string("Inquiry~42~7")), "Inquiry~42~7", "Inquiry", "42~7", false,
            true },
        { "name holding a tilde is taken as complete", Identity("Inquiry", "42~7"), "42~7", "42", "7", true, true },
        { "name begins with a tilde", Identity("Inquiry", "~42"), "Inquiry~~42", "Inquiry", "~42", false, true },
        { "complete identity of another type", Identity("Inquiry", "Session~9"), "Session~9", "Session", "9", true,
            true },
        { "empty type", Identity("", "42"), "~42", "", "42", true, false },
        { "tilde alone", Identity(std::string("~")), "~", "", "", true, false },
    };
    for (IdentityRow const& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(std::string(row.identity), row.text);
        EXPECT_EQ(row.identity.type(), row.type);
        EXPECT_EQ(row.identity.name(), row.name);
        EXPECT_EQ(row.identity.hasValidFormat(), row.validFormat);
        EXPECT_EQ(row.identity.hasTypeAndName(), row.typeAndName);
    }
}

TEST(Identity, CreateIdentifierIsEmptyForAnEmptyNameWhateverTheType)
{
    EXPECT_EQ(Identity::createIdentifier("Chat", "a"), "Chat~a");
    // An empty name drops the type as well, so no "Chat~" without a name arises; an empty type, in
    // contrast, keeps the tilde.
    EXPECT_EQ(Identity::createIdentifier("Chat", ""), "");
    EXPECT_EQ(Identity::createIdentifier("", ""), "");
    EXPECT_EQ(Identity::createIdentifier("", "a"), "~a");
}

TEST(Identity, TypedIdentitiesFixTheirTypeAndKeepACompleteIdentity)
{
    EXPECT_EQ(std::string(CompanyAccountIdentity(std::string("acme"))), "CompanyAccount~acme");
    EXPECT_EQ(std::string(CompanyAccountIdentity("acme")), "CompanyAccount~acme");
    EXPECT_EQ(std::string(ComputerIdentity("pc1")), "Computer~pc1");
    EXPECT_EQ(std::string(SessionNameIdentity("123")), "SessionName~123");
    EXPECT_EQ(std::string(application::dm::CompanyAccountNameIdentity("acme")), "CompanyAccountName~acme");
    // Given another type's identity, a typed identity keeps it unchanged.
    EXPECT_EQ(std::string(ComputerIdentity("Inquiry~42")), "Inquiry~42");
    // The class of a typed identity does not guarantee its type: the prefix is added to a bare
    // name only, so type() has to be asked.
    EXPECT_EQ(ComputerIdentity("Inquiry~42").type(), "Inquiry");
    EXPECT_EQ(std::string(ComputerIdentity("")), "");
}

TEST(Identity, ComparesAndOrdersByteWise)
{
    // 'B' (0x42) sorts before 'a' (0x61), and 'Z' before 'a' in the next check; an order that
    // ignored case would reverse both.
    EXPECT_LT(Identity("B", "x"), Identity("a", "x"));
    EXPECT_LT(Identity(std::string("Chat~Z")), Identity(std::string("Chat~a")));
    EXPECT_EQ(Identity("Chat", "1"), Identity(std::string("Chat~1")));
}

TEST(Identity, SerializedAsAComplexValueHoldingItsText)
{
    sl::JsonMessage out;
    Identity("Inquiry", "42").serialize(out);
    // The outer brackets are the message, the inner ones the identity as an object with a single
    // field.
    EXPECT_EQ(out.asCompactString(), R"([["Inquiry~42"]])");

    sl::JsonMessage in;
    in.reset(R"([["Session~9"]])");
    Identity read;
    read.deserialize(in);
    EXPECT_EQ(std::string(read), "Session~9");
    EXPECT_EQ(read.type(), "Session");
}

TEST(Identity, IdentitiesAreKeptInTheOrderAdded)
{
    IdentitiesBase<ComputerIdentity> identities;
    identities.add(ComputerIdentity("b"));
    identities.add(ComputerIdentity("a"));
    identities.add(ComputerIdentity("b"));
    // The list neither sorts nor drops duplicates: b, a, b stays three entries.
    ASSERT_EQ(identities.identities().size(), 3u);
    EXPECT_EQ(std::string(identities.identities()[0]), "Computer~b");
    EXPECT_EQ(std::string(identities.identities()[1]), "Computer~a");
    EXPECT_EQ(std::string(identities.identities()[2]), "Computer~b");
}

} // namespace
