// The clients and owners a support request records: the reasons by name, the stored forms read
// back, and the pick of the client who joined first.
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::ClientInInquiryDescription;
using application::dm::ClientInInquiryDescriptions;
using application::dm::DateTime;
using application::dm::JoinInquiryReason;
using application::dm::LeaveInquiryReason;
using application::dm::OwnerOfInquiryDescription;
using application::dm::UserIdentity;
using ClientPtr = SmartPtr<ClientInInquiryDescription>;

// A client as a stored form with that user identity, uuid and join time.
ClientPtr storedClient(std::string const& user, std::string const& uuid, DateTime const& joined,
    LeaveInquiryReason leave = application::dm::UnknownLeaveReason)
{
    ClientPtr client(new ClientInInquiryDescription());
    client->lastingUserDescription()->mUserIdentity = UserIdentity(user);
    client->lastingUserDescription()->mUuid = application::dm::UUID(uuid);
    // The clients made here share this computer and follow the console, so they count as similar
    // even if user and uuid differ. The look-up test builds on this: a probe with user "x" and
    // uuid "9" still finds the first client of the list.
    client->lastingUserDescription()->mComputerIdentity = application::dm::ComputerIdentity("pc1");
    client->lastingUserDescription()->mStrategy = application::dm::Follow_Console;
    client->initialJoinDateTime(joined);
    client->leaveReason(leave);
    return client;
}

TEST(ClientInInquiryDescriptionTest, ReasonsTravelByNameAndUnknownOnesReadAsNone)
{
    // A number outside the table is written with its value, so the text still tells which one it
    // was.
    EXPECT_EQ(hx::toString(LeaveInquiryReason(7)), "unknown LeaveInquiryReason id (7)");
    EXPECT_EQ(hx::toString(JoinInquiryReason(3)), "unknown JoinInquiryReason id (3)");
    // The closing counter of the reasons has a name in the table too, with the value 6.
    EXPECT_EQ(hx::toString(application::dm::NumberReasons), "NumberReasons");
    // leave and join are the numbers expected when the same text is read as one or the other kind
    // of reason, with 0 for unknown. Reading respects case, and a name followed by further words
    // is still recognized.
    struct Row {
        std::string text;
        int leave;
        int join;
    } const rows[] = {
        { "unknown LeaveInquiryReason id (7)", 0, 0 },
        { "NumberReasons", 6, 0 },
        { "KickedBySupporter", 3, 0 },
        { "JoinByClientAgain", 0, 2 },
        { "joinbyclientagain", 0, 0 },
        { "JoinByClientAgain and more", 0, 2 },
        { "", 0, 0 },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        // The unknown reason is passed for both fallbacks, so a text that names no reason of this
        // kind gives 0. The loop after this one passes 99 instead: a name that failed to read
        // would then show even for reason 0, which the fallback used here would hide.
        EXPECT_EQ(
            int(hx::fromString(row.text, application::dm::UnknownLeaveReason, application::dm::UnknownLeaveReason)),
            row.leave);
        EXPECT_EQ(int(hx::fromString(row.text, application::dm::UnknownJoinReason, application::dm::UnknownJoinReason)),
            row.join);
    }
    // Every name of the table reads back as its value.
    for (int reason = 0; reason <= 6; ++reason)
        EXPECT_EQ(int(hx::fromString(
                      hx::toString(LeaveInquiryReason(reason)), LeaveInquiryReason(99), LeaveInquiryReason(99))),
            reason);
}

TEST(ClientInInquiryDescriptionTest, AClientIsWithinUnlessItLeftForAReasonOfOneToFive)
{
    // The index is the reason: 0 is unknown, 1 to 5 are departures, 6 is the counter and 7 lies
    // outside the table. The last two do not count as having left.
    bool const within[] = { true, false, false, false, false, false, true, true };
    for (int reason = 0; reason < 8; ++reason)
        EXPECT_EQ(storedClient("u", "x", {}, LeaveInquiryReason(reason))->isWithinInquiry(), within[reason]) << reason;
}

TEST(ClientInInquiryDescriptionTest, AStoredFormReadsBackWithoutAvailability)
{
    ClientPtr const client = storedClient("homeA/LoggedOnUser~anna", "uuid1", DateTime(1700000000, 250));
    client->joinReason(application::dm::JoinByClientAgain);
    client->leaveReason(application::dm::SomebodyLoggedInLocally);
    // Set before storing on purpose: availability belongs to the living object and must not come
    // back from the text.
    client->setAvailable();
    std::string const text = client->storedText();
    // The two brackets and the quoted version are seven characters, the eighth is the comma. So
    // substr(7) below is the rest from the comma on, and another version can be put in front of
    // it.
    EXPECT_EQ(text.substr(0, 8), "[[\"1.0\",");
    // A lower version and an empty one read like the present one, with the same fields at the same
    // places.
    for (std::string const& stored :
        { text, std::string("[[\"0.9\"").append(text.substr(7)), std::string("[[\"\"").append(text.substr(7)) }) {
        SCOPED_TRACE(stored);
        ClientPtr const read = ClientInInquiryDescription::fromStoredText(stored);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->userIdentity(), "homeA/LoggedOnUser~anna");
        EXPECT_EQ(std::string(read->uuid()), "uuid1");
        EXPECT_EQ(read->initialJoinDateTime(), DateTime(1700000000, 250));
        EXPECT_EQ(read->joinReason(), application::dm::JoinByClientAgain);
        EXPECT_EQ(read->leaveReason(), application::dm::SomebodyLoggedInLocally);
        EXPECT_FALSE(read->isAvailable());
        // Both keys are built from the uuid, not from the user identity, so two clients of one
        // user do not share a key.
        EXPECT_EQ(read->key(), "ClientInInquiryDescription~uuid1");
        EXPECT_EQ(read->presenceKey(), "UserIdentity~uuid1");
    }
    // The fourth text has the right number of fields but an empty user record. It gives null like
    // the others, not a half-filled client.
    for (char const* broken : { "", "[]", "[[\"1.0\"]]", "[[\"1.0\",[],\"x\",\"a\",\"b\"]]", "{}" })
        EXPECT_FALSE(ClientInInquiryDescription::fromStoredText(broken)) << broken;
}

TEST(ClientInInquiryDescriptionTest, TheOldestClientIsTheFirstToJoinAndTheLastOfATie)
{
    // The two times share their second and differ by one millisecond, so the comparison has to
    // include milliseconds.
    DateTime const early(1000, 1);
    DateTime const late(1000, 2);
    ClientPtr const a = storedClient("a", "1", late);
    ClientPtr const b = storedClient("b", "2", early);
    ClientPtr const c = storedClient("c", "3", early);
    // Null stands for no candidate yet and loses against a client, so a search along a list can
    // begin with null.
    EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(nullptr, a), a);
    EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(a, nullptr), a);
    EXPECT_FALSE(ClientInInquiryDescriptions::selectOlder(nullptr, nullptr));
    EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(a, b), b);
    EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(b, a), b);
    EXPECT_EQ(ClientInInquiryDescriptions::selectOlder(b, c), c) << "on equal times the second";
    struct Row {
        char const* what;
        std::vector<ClientPtr> clients;
        ClientPtr oldest;
    } const rows[] = {
        { "none", {}, nullptr },
        { "one", { a }, a },
        { "an earlier one later in the list", { a, b }, b },
        { "a tie goes to the later one", { b, c }, c },
        { "a tie after an earlier pick", { c, a, b }, b },
    };
    // The result equals selectOlder() carried along the list. For { c, a, b }, c wins against the
    // later a, then b ties with c and is taken as the second.
    for (Row const& row : rows)
        EXPECT_EQ(ClientInInquiryDescriptions(row.clients).oldestEntry(), row.oldest) << row.what;
}

TEST(ClientInInquiryDescriptionTest, LookUpsTakeTheFirstHit)
{
    // Two clients with one user identity, told apart by uuid. The list below puts an unrelated
    // client before them, so a hit is not simply the first entry.
    ClientPtr const first = storedClient("shared", "1", {});
    ClientPtr const second = storedClient("shared", "2", {});
    ClientPtr const other = storedClient("other", "3", {});
    ClientInInquiryDescriptions const clients({ other, first, second });
    EXPECT_EQ(clients.find(UserIdentity("shared")), first);
    EXPECT_FALSE(clients.find(UserIdentity("nobody")));
    EXPECT_TRUE(clients.contains(UserIdentity("other")));
    // The exact match goes by uuid, not by user: no entry has the user "x", but the uuid "2" is
    // that of the second client.
    EXPECT_EQ(clients.findExact(storedClient("x", "2", {})), second);
    EXPECT_FALSE(clients.findExact(storedClient("x", "9", {})));
    // Follow_Console: the same computer is the same user.
    EXPECT_EQ(clients.findSimilar(storedClient("x", "9", {})), other);
    EXPECT_FALSE(clients.findSimilar(nullptr));
    // One identity per client in list order, duplicates included.
    EXPECT_EQ(clients.identities(),
        (std::deque<application::dm::Identity> { application::dm::Identity("other"),
            application::dm::Identity("shared"), application::dm::Identity("shared") }));
    // The null pointers are typed so that both overloads are reached; a null is nobody's equal.
    EXPECT_FALSE(first->isSameUser(ClientPtr()));
    EXPECT_FALSE(first->isSameUser(SmartPtr<application::dm::User>()));
}

TEST(ClientInInquiryDescriptionTest, AnOwnerReadsBackAndMatchesByAccountExactly)
{
    // The arguments are display name, account name and company account. isSameUser() compares the
    // last two.
    SmartPtr<OwnerOfInquiryDescription> const owner = OwnerOfInquiryDescription::createByRegisteredSupporter(
        "Rita", "rita", application::dm::CompanyAccountIdentity("A1"));
    owner->initialJoinDateTime(DateTime(1700000000, 5));
    EXPECT_TRUE(owner->isSupporter());
    EXPECT_EQ(owner->lastingUserDescription()->strategy(), application::dm::Follow_Supporter);
    std::string const text = owner->storedText();
    // A higher version is read as well, as long as the fields are in their places.
    for (std::string const& stored : { text, std::string("[[\"2.0\"").append(text.substr(7)) }) {
        SmartPtr<OwnerOfInquiryDescription> const read = OwnerOfInquiryDescription::fromStoredText(stored);
        ASSERT_TRUE(read) << stored;
        EXPECT_EQ(read->displayName(), "Rita");
        EXPECT_EQ(read->accountName(), "rita");
        EXPECT_EQ(read->uuid(), owner->uuid());
        EXPECT_EQ(read->initialJoinDateTime(), DateTime(1700000000, 5));
        EXPECT_TRUE(read->isSameUser(owner)) << "same account of the same company";
    }
    // The overload for a text compares the account name with its case, so "Rita", the display
    // name, is no match.
    EXPECT_TRUE(owner->isSameUser(std::string("rita")));
    EXPECT_FALSE(owner->isSameUser(std::string("Rita")));
    EXPECT_FALSE(owner->isSameUser(SmartPtr<OwnerOfInquiryDescription>()));
    // The same names at another company make another user.
    EXPECT_FALSE(owner->isSameUser(OwnerOfInquiryDescription::createByRegisteredSupporter(
        "Rita", "rita", application::dm::CompanyAccountIdentity("A2"))));
}

} // namespace
