// The lasting user description: the matching rule by strategy, the description made from a live
// user, the record across its version gate and both message forms, the names of its enumerations,
// and the list's look-ups. Beside it, the signed-on user's entry names its record "AssignedComputer".
#include "Users.h"

#include "hx_test/MessageForms.h"

#include "domainmodel/computer/TemporaryUserDescription.h"
#include "domainmodel/inquiry/LastingUserDescription.h"

#include <gtest/gtest.h>

#include <string>

namespace lasting_user_description_test {
namespace {

using application::dm::LastingUserDescription;
using application::dm::LastingUserDescriptions;
using application::dm::UserFittingStrategy;
using Description = SmartPtr<LastingUserDescription>;

// Fills the fields directly, so no live user is needed. The defaults agree in everything but
// identity and strategy, so a row spells out only what should differ. The strategy comes as an int
// so that a value such as 5, which has no enumerator, can be made too.
Description described(std::string const& identity, int strategy, std::string const& computer = "Computer~pc1",
    std::string const& path = "pc1/anna", int session = 1, std::string const& account = "A1",
    std::string const& accountName = "anna")
{
    Description made(new LastingUserDescription());
    made->mUserIdentity = application::dm::UserIdentity(identity);
    made->mStrategy = UserFittingStrategy(strategy);
    made->mComputerIdentity = application::dm::ComputerIdentity(computer);
    made->mLogonPath = path;
    made->mWindowsSessionId = session;
    made->mCompanyAccountIdentity = application::dm::CompanyAccountIdentity(account);
    made->mAccountName = accountName;
    return made;
}

TEST(LastingUserDescription, MatchesByItsStrategy)
{
    struct Row {
        char const* name;
        Description a;
        Description b;
        bool same;
    };
    // Equal identities decide alone: row one matches although strategies 0 and 2 and the computers
    // differ. Otherwise the strategies must agree, and the shared one picks the fields. Strategy 0
    // looks at the computer, so paths x and y and sessions 3 and 4 do not matter. Strategy 1 wants
    // computer, path and session equal. Strategy 2 wants the account and the exact account name,
    // and ignores the computer. Strategy 5 compares nothing further and matches.
    Row const rows[] = {
        { "equal identities, whatever else differs", described("h/U~1", 0), described("h/U~1", 2, "Computer~x"), true },
        { "empty identity, console of the same computer", described("", 0, "Computer~pc1", "pc1/x", 3),
            described("h/U~2", 0, "Computer~pc1", "pc1/y", 4), true },
        { "different strategies and identities", described("h/U~1", 0), described("h/U~2", 1), false },
        { "user, other login session", described("h/U~1", 1), described("h/U~2", 1, "Computer~pc1", "pc1/anna", 2),
            false },
        { "user, same computer, path and session", described("h/U~1", 1), described("h/U~2", 1), true },
        { "user, other path", described("h/U~1", 1), described("h/U~2", 1, "Computer~pc1", "pc1/ben"), false },
        { "supporter from another computer", described("h/S~1", 2, "Computer~pc1"),
            described("h/S~2", 2, "Computer~pc9", "pc9/rita"), true },
        { "supporter of another account", described("h/S~1", 2),
            described("h/S~2", 2, "Computer~pc1", "pc1/anna", 1, "A2"), false },
        { "supporter, account names differ in case", described("h/S~1", 2),
            described("h/S~2", 2, "Computer~pc1", "pc1/anna", 1, "A1", "Anna"), false },
        { "a strategy without a rule", described("h/U~1", 5, "Computer~a"), described("h/U~2", 5, "Computer~b"), true },
        { "nothing to compare with", described("h/U~1", 0), nullptr, false },
    };
    // Only a is asked about b. The last row could not be turned round, as its b is null.
    for (Row const& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a->isSameUser(row.b), row.same);
    }
    // Two empty identities are equal as text but name nobody, so the look at an identity alone
    // must answer false. Otherwise each record without an identity would pass for the same user.
    EXPECT_FALSE(described("", 0)->isSameUser(application::dm::UserIdentity()));
    EXPECT_TRUE(described("h/U~1", 0)->isSameUser(application::dm::UserIdentity("h/U~1")));
}

TEST(LastingUserDescription, HostNameEndsAtTheFirstSlashOrHash)
{
    struct Row {
        char const* path;
        char const* host;
    };
    // Whichever separator comes first ends the name: "pc1#2/anna" is cut at the hash, "pc1/a#b" at
    // the slash. Without a separator the whole path is the host, and an empty path gives an empty
    // host.
    Row const rows[]
        = { { "pc1/anna", "pc1" }, { "pc1#2/anna", "pc1" }, { "pc1/a#b", "pc1" }, { "pc1", "pc1" }, { "", "" } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.path);
        // Identity and computer are left empty, so the host can come from the path alone.
        Description const d = described("", 0, "", row.path);
        EXPECT_EQ(d->hostName(), row.host);
    }
}

TEST(LastingUserDescription, EnumerationsTravelByName)
{
    EXPECT_EQ(hx::toString(application::dm::Follow_Supporter), "Follow_Supporter");
    // A value without a name is written with its number, but the number is not read back: the same
    // text yields the first fallback below, not 5.
    EXPECT_EQ(hx::toString(UserFittingStrategy(5)), "unknown UserFittingStrategy id (5)");
    EXPECT_EQ(hx::fromString(
                  "unknown UserFittingStrategy id (5)", application::dm::Follow_User, application::dm::Follow_Console),
        application::dm::Follow_User);
    // Empty text takes the second fallback, unknown text the first. The two differ here, so the
    // result shows which one was used.
    EXPECT_EQ(hx::fromString("", application::dm::Follow_User, application::dm::Follow_Console),
        application::dm::Follow_Console);
    EXPECT_EQ(hx::fromString("Follow_Supporter", application::dm::Follow_User, application::dm::Follow_Console),
        application::dm::Follow_Supporter);
    EXPECT_EQ(hx::toString(application::dm::AdminRights_Active), "AdminRights_Active");
}

TEST(LastingUserDescription, TheRecordReadsAsFarAsItsVersionInBothForms)
{
    Description const written = described("h/U~1", 2, "Computer~pc1", "pc1/anna", 3, "A1", "anna");
    // These fields are not set by the helper; each gets a value of its own so that a field swapped
    // in the record shows up in the text.
    written->mUserType = "Supporter";
    written->mDisplayName = "Anna";
    written->mUserRights = application::dm::SystemRights_Active;
    written->mUuid = application::dm::UUID(std::string("uuid15characters"));
    for (bool const xml : { false, true }) {
        SCOPED_TRACE(xml ? "XML" : "JSON");
        std::string const text = hx::test::writtenText(xml, [&](sl::Message& m) { written->serialize(m); });
        if (!xml) {
            // The JSON form is positional: the version leads and the account name comes last, as
            // the twelfth element. Enumerations go by name, the session as a bare number, and
            // account "A1" gains its type in front. Moving an element breaks the readers of
            // existing records. The XML form is checked by reading it back only.
            EXPECT_EQ(text,
                "[[\"1.1\",\"h/U~1\",\"Computer~pc1\",\"CompanyAccount~A1\",\"Supporter\",\"pc1/anna\",\"Anna\","
                "\"SystemRights_Active\",3,\"Follow_Supporter\",\"uuid15characters\",\"anna\"]]");
        }
        Description const read(new LastingUserDescription());
        read->deserialize(*hx::test::readerOf(xml, text));
        EXPECT_TRUE(LastingUserDescription::haveEqualUUIDs(read, written));
        EXPECT_EQ(read->accountName(), "anna");
        EXPECT_EQ(read->userRights(), application::dm::SystemRights_Active);
        EXPECT_EQ(read->strategy(), application::dm::Follow_Supporter);
        EXPECT_TRUE(read->isSupporter());
        // Both records carry identity "h/U~1", which already settles this match, so the fields are
        // compared on their own above.
        EXPECT_TRUE(read->isSameUser(written));
    }
    struct Row {
        char const* text;
        char const* accountName;
        application::dm::UAC_Level_State rights;
        UserFittingStrategy strategy;
    };
    // Version 1.0 has eleven elements and no account name, so the name set beforehand stays. The
    // newer 1.2 and the version "*" are read like 1.1, with the twelfth element as the name. In
    // the record, empty and unknown enumeration texts end in the same defaults.
    Row const rows[] = {
        { "[[\"1.0\",\"u\",\"c\",\"a\",\"t\",\"p\",\"d\",\"AdminRights_Active\",1,\"Follow_Console\",\"x\"]]", "kept",
            application::dm::AdminRights_Active, application::dm::Follow_Console },
        { "[[\"1.2\",\"u\",\"c\",\"a\",\"t\",\"p\",\"d\",\"\",1,\"\",\"x\",\"new\"]]", "new",
            application::dm::Missing_Privileges, application::dm::Follow_User },
        { "[[\"*\",\"u\",\"c\",\"a\",\"t\",\"p\",\"d\",\"no such\",1,\"no such\",\"x\",\"new\"]]", "new",
            application::dm::Missing_Privileges, application::dm::Follow_User },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        Description const read(new LastingUserDescription());
        // Set before reading, so that a field the version does not carry can be told from one read
        // as empty.
        read->mAccountName = "kept";
        read->deserialize(*hx::test::readerOf(false, row.text));
        EXPECT_EQ(read->accountName(), row.accountName);
        EXPECT_EQ(read->userRights(), row.rights);
        EXPECT_EQ(read->strategy(), row.strategy);
        EXPECT_EQ(read->userIdentity(), "u");
    }
}

TEST(LastingUserDescription, MadeFromALiveUserFollowsItsKind)
{
    application::test::UserModel model;
    model.on([&] {
        SmartPtr<application::dm::LoggedOnUser> const user
            = model.own<application::dm::LoggedOnUser>("LoggedOnUser~anna");
        SmartPtr<application::dm::ConsoleUser> const console
            = model.own<application::dm::ConsoleUser>("ConsoleUser~pc7");
        SmartPtr<application::dm::Supporter> const supporter = model.own<application::dm::Supporter>("Supporter~rita");
        supporter->set("Rita", "rita@acme.example", "", "", 2, application::dm::CompanyAccountIdentity("A1"));
        Description const ofUser = LastingUserDescription::createByUser(user);
        // Whether the test runs in the console session depends on the machine, so the expected
        // strategy is taken from the user's own answer.
        EXPECT_EQ(ofUser->strategy(),
            user->isInConsoleWindowsSession() ? application::dm::Follow_Console : application::dm::Follow_User);
        EXPECT_EQ(ofUser->userType(), "LoggedOnUser");
        EXPECT_EQ(ofUser->userIdentity(), user->getAddr());
        EXPECT_EQ(ofUser->logonPath(), user->logonPath());
        EXPECT_EQ(ofUser->accountName(), user->logonName());
        EXPECT_EQ(ofUser->uuid().size(), 15u);
        EXPECT_EQ(LastingUserDescription::createByUser(console)->strategy(), application::dm::Follow_Console);
        Description const ofSupporter = LastingUserDescription::createByUser(supporter);
        EXPECT_EQ(ofSupporter->strategy(), application::dm::Follow_Supporter);
        EXPECT_EQ(ofSupporter->accountName(), "rita@acme.example");
        EXPECT_EQ(ofSupporter->companyAccountIdentity(), "CompanyAccount~A1");
        EXPECT_TRUE(ofSupporter->isSameUser(supporter));
        // The typed empty pointer picks the overload that takes a user.
        EXPECT_FALSE(ofSupporter->isSameUser(SmartPtr<application::dm::User>()));

        // A registered supporter has no live user and so no identity; the match below rests on
        // account "A1" and the mail address as account name.
        Description const registered = LastingUserDescription::createByRegisteredSupporter(
            "Rita", "rita@acme.example", application::dm::CompanyAccountIdentity("A1"));
        EXPECT_TRUE(registered->isSameUser(supporter)) << "the same account of the same company";
        EXPECT_TRUE(registered->userIdentity().empty());

        // The order matters: registered and ofSupporter both match the live supporter, and find
        // returns the earlier one. Only findExact reaches ofSupporter.
        LastingUserDescriptions const list({ registered, ofUser, ofSupporter });
        EXPECT_EQ(list.find(application::dm::UserIdentity()), registered) << "an empty identity finds the first";
        EXPECT_EQ(list.find(supporter), registered);
        EXPECT_EQ(list.find(user), ofUser);
        EXPECT_EQ(list.findExact(ofSupporter), ofSupporter);
        EXPECT_FALSE(list.findExact(nullptr));
        EXPECT_TRUE(list.contains(application::dm::UserIdentity(user->getAddr())));
        EXPECT_FALSE(list.contains(SmartPtr<application::dm::User>()));
        // The empty identity of the registered supporter counts as well, which makes three.
        EXPECT_EQ(list.identities().size(), 3u);
    });
}

TEST(TemporaryUserDescription, ItsRecordIsNamedAssignedComputer)
{
    application::dm::TemporaryUserDescription description;
    // XML is used because the record's name has to appear in the text; the positional JSON form
    // above shows none. A default description is enough, as only the name is checked.
    std::string const text = hx::test::writtenText(true, [&](sl::Message& m) { description.serialize(m); });
    EXPECT_NE(text.find("AssignedComputer"), std::string::npos) << text;
    EXPECT_EQ(text.find("TemporaryUserDescription"), std::string::npos) << text;
}

} // namespace
} // namespace lasting_user_description_test
