// The queries of a support request's read model, in both forms: an active one over a request made
// in memory from the keys any holder may write, and an archived one over its record.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using application::dm::Inquiry;
using application::dm::InquiryArchived;
using application::dm::InquiryIdentity;
using application::dm::InquiryRdModelProjectionActive;
using application::dm::InquiryRdModelProjectionArchive;
using application::dm::LoggedOnUser;
using application::dm::Supporter;
using application::dm::User;

// The supporter at `user` as the request keeps its assigned and last assigned supporter.
std::string keptSupporter(std::string const& user)
{
    // The entry is JSON text put together by hand: "1.0", then the user's own array beginning with
    // "1.1" and the address, then a time. Only the address varies, so each supporter made here has
    // the display name "Rita" and the account "rita", which the display name check below relies
    // on.
    return "[[\"1.0\",[\"1.1\",\"" + user
        + "\",\"Computer~pc1\",\"CompanyAccount~A1\",\"Supporter\",\"\",\"Rita\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"abcdefghijklmno\",\"rita\"],\"2023-11-14T22:13:20:250Z\"]]";
}

// A client as an attending program keeps it.
std::string keptClient(std::string const& user)
{
    // Shaped like the supporter's entry, but three fields follow the user's array instead of one:
    // a time, how the client joined and why the client left.
    return "[[\"1.0\",[\"1.1\",\"" + user
        + "\",\"Computer~pc1\",\"CompanyAccount~A1\",\"LoggedOnUser\",\"\",\"Anna\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"u\",\"anna\"],\"2023-11-14T22:13:20:250Z\",\"JoinByClientVeryFirstTime\","
          "\"UnknownLeaveReason\"]]";
}

// A copy of the user object at `address`.
template <class T> SmartPtr<T> copyAt(std::string const& address)
{
    // Address and foreign-copy mark are all the object gets. With no name or account set, the
    // matches expected below have to come from the address.
    SmartPtr<T> user(new T());
    user->setForeignCopy(true);
    user->setAddr(address);
    return user;
}

// Makes a read model whose request holds just `values`. No repository is set and no session,
// client or supporter object is handed in, so what a value names stays an identity without an
// object.
SmartPtr<InquiryRdModelProjectionActive> activeOver(Inquiry::Values const& values)
{
    SmartPtr<Inquiry> inquiry(new Inquiry());
    inquiry->setIdentity("Inquiry~1");
    inquiry->combine(values, "1.0");
    SmartPtr<InquiryRdModelProjectionActive> model(new InquiryRdModelProjectionActive());
    model->set(inquiry);
    // The local pointer to the request ends here. The model goes on holding the request, and tests
    // reach it through inquiry().
    return model;
}

TEST(ReadModelQueries, AnActiveOneAnswersFromTheRequestBeforeItsObjectsAreFound)
{
    // The client takes two keys that share the suffix "c1": one for his entry and one for his
    // address. The three supporter keys all hold the same person.
    SmartPtr<InquiryRdModelProjectionActive> const model = activeOver({ { "AssignedRemoteAccess", "h1/Session~5" },
        { "Description", "InquiryDescription~9" }, { "cAssignedTo", keptSupporter("h2/Supporter~3") },
        { "cLastAssignedTo", keptSupporter("h2/Supporter~3") }, { "cFormerSupporter", keptSupporter("h2/Supporter~3") },
        { "ClientInInquiryDescription~c1", keptClient("h3/LoggedOnUser~1") },
        { "UserIdentity~c1", "h3/LoggedOnUser~1" } });
    ASSERT_TRUE(model->isValid());
    EXPECT_EQ(model->identity(), "Inquiry~1");
    EXPECT_TRUE(model->isActiveInquiry());
    // The identity is read from the key's text, while the two checks after it need the session
    // object. That is why "h1/Session~5" is known and yet no session counts as assigned.
    EXPECT_EQ(model->assignedSessionIdentity(), "h1/Session~5");
    EXPECT_FALSE(model->hasAssignedSession());
    EXPECT_FALSE(model->isWithActiveRemoteAccess());
    EXPECT_EQ(model->inquiryDescriptionIdentity(), "InquiryDescription~9");
    EXPECT_EQ(model->descriptionContent(), "");
    // Named by the request, not yet found: assigned by name, unclaimed as a binding.
    EXPECT_TRUE(model->hasAssignedSupporter());
    EXPECT_FALSE(model->isAssigned());
    EXPECT_TRUE(model->isUnclaimed());
    EXPECT_EQ(model->assignedSupporterDisplayName(), "Rita");
    EXPECT_TRUE(model->hasLastAssignedSupporter());
    // The request with no keys at all, in the next test, is new; this one, with its supporters
    // named, is not.
    EXPECT_FALSE(model->isNew());
    // "h2/Supporter~3" is the address in the kept entry and matches; "h2/Supporter~4" differs in
    // the last character and does not. Null matches nobody, even though a supporter is named.
    EXPECT_TRUE(model->isAssignedSupporterIdentity(copyAt<Supporter>("h2/Supporter~3")));
    EXPECT_FALSE(model->isAssignedSupporterIdentity(copyAt<Supporter>("h2/Supporter~4")));
    EXPECT_FALSE(model->isAssignedSupporterIdentity(nullptr));
    EXPECT_EQ(model->assignedClientIdentity(), "h3/LoggedOnUser~1");
    EXPECT_FALSE(model->hasAssignedClient());
    EXPECT_TRUE(model->isAssignedClient(copyAt<LoggedOnUser>("h3/LoggedOnUser~1")));
    EXPECT_FALSE(model->isAssignedClient(copyAt<LoggedOnUser>("h3/LoggedOnUser~2")));
    // This query takes the base type User, hence the conversion. The client is recognised by the
    // address in the request although hasAssignedClient() is still false.
    EXPECT_TRUE(model->isClientOfInquiry(SmartPtr<User>(copyAt<LoggedOnUser>("h3/LoggedOnUser~1"))));
    EXPECT_FALSE(model->isClientOfInquiry(nullptr));
    // Not a support case by its reason: only its client may look at it.
    EXPECT_TRUE(model->inquiryCanBeLookedAtByUser(SmartPtr<User>(copyAt<LoggedOnUser>("h3/LoggedOnUser~1"))));
    EXPECT_FALSE(model->inquiryCanBeLookedAtByUser(SmartPtr<User>(copyAt<LoggedOnUser>("h3/LoggedOnUser~2"))));
    EXPECT_EQ(model->assignedChatIdentity(), "");
    EXPECT_TRUE(model->assignedChatRecords().empty());
    EXPECT_FALSE(model->hasAssignedChat());
}

// Covers the sync state bit by bit, then a request without keys, then a read model without a
// request.
TEST(ReadModelQueries, AnActiveOneIsConnectedWhileItsRequestIsInStep)
{
    SmartPtr<InquiryRdModelProjectionActive> const model = activeOver({});
    // Both low bits must be set: 2 is binary 10 and not connected, 3 is binary 11 and connected.
    struct Row {
        uint32_t bits;
        bool connected;
    } const rows[] = { { 0, false }, { 1, false }, { 2, false }, { 3, true } };
    for (Row const& row : rows) {
        // The state is changed on the request itself and nothing is notified, so the model has to
        // read it afresh on each call.
        model->inquiry()->setSyncState(row.bits);
        EXPECT_EQ(model->isConnectedToServer(), row.connected) << row.bits;
    }
    EXPECT_FALSE(model->hasAssignedSupporter());
    EXPECT_TRUE(model->isNew());
    EXPECT_EQ(model->assignedSessionIdentity(), "");
    EXPECT_EQ(model->assignedSupporterDisplayName(), "");
    // Without a request the model must still answer both queries with false rather than reach
    // through an empty pointer.
    SmartPtr<InquiryRdModelProjectionActive> const unbound(new InquiryRdModelProjectionActive());
    EXPECT_FALSE(unbound->isValid());
    EXPECT_FALSE(unbound->isConnectedToServer());
}

TEST(ReadModelQueries, AnArchivedOneAnswersFromItsRecordAlone)
{
    EXPECT_FALSE(SmartPtr<InquiryRdModelProjectionArchive>(new InquiryRdModelProjectionArchive())->isValid());
    SmartPtr<InquiryRdModelProjectionArchive> const archived(new InquiryRdModelProjectionArchive());
    InquiryRdModelProjectionArchive& model = *archived;
    // The record is made from the bare "7", and its identity reads "Inquiry~7". The number 42 is
    // separate from the identity and comes back from inquiryId().
    model.set(SmartPtr<InquiryArchived>(new InquiryArchived(InquiryIdentity("7"), 42)));
    ASSERT_TRUE(model.isValid());
    EXPECT_EQ(model.identity(), "Inquiry~7");
    EXPECT_EQ(model.inquiryId(), 42u);
    EXPECT_FALSE(model.isActiveInquiry());
    // One check covers every object getter: a single pointer that is not null makes the whole
    // expression true and fails it. The failure message does not tell which one it was.
    EXPECT_FALSE(model.inquiry() || model.assignedClient() || model.assignedSupporter() || model.lastAssignedSupporter()
        || model.assignedSession() || model.assignedSessionChat() || model.assignedChat() || model.assignedHistory()
        || model.supportNotes() || model.logService() || model.description());
    EXPECT_FALSE(model.hasAssignedClient() || model.hasAssignedSupporter() || model.hasLastAssignedSupporter()
        || model.hasAssignedSession() || model.hasAssignedChat() || model.isAssigned()
        || model.isWithActiveRemoteAccess() || model.lostAssignedSupporter());
    // No sync state was set, unlike for an active model, which is connected only with both bits.
    // Likewise any user may look at it, even null, where the active one refused a stranger.
    EXPECT_TRUE(model.isConnectedToServer());
    EXPECT_FALSE(model.isErased());
    EXPECT_TRUE(model.inquiryCanBeLookedAtByUser(nullptr));
    // The names compare exactly: the record keeps neither client name nor reserving account.
    struct Row {
        std::string account;
        bool reserved;
    } const rows[] = { { "", true }, { "rita", false }, { " ", false } };
    // The record's reserving account is empty, so the supporter with the account "" matches. A
    // single blank does not, which shows that nothing is trimmed before comparing.
    for (Row const& row : rows) {
        SmartPtr<Supporter> const supporter(new Supporter());
        supporter->set("Rita", row.account, "", "", 1);
        EXPECT_EQ(model.isReservedSupporter(supporter), row.reserved) << "'" << row.account << "'";
    }
    // Null is refused before any comparison of names; it does not count as an empty account.
    EXPECT_FALSE(model.isReservedSupporter(nullptr));
    SmartPtr<LoggedOnUser> const anna(new LoggedOnUser());
    // The client is given a name and no address. "Anna" against the record's empty client name is
    // no match, so all three queries answer false.
    anna->alias("Anna");
    EXPECT_FALSE(model.isAssignedClient(anna));
    EXPECT_FALSE(model.isClientOfInquiry(SmartPtr<User>(anna)));
    EXPECT_FALSE(model.isMySelfInteresstedInChat(SmartPtr<User>(anna)));
}

} // namespace
