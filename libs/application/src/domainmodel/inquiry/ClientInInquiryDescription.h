// application::dm::ClientInInquiryDescription: a client of a support request as the request
// records it under "ClientInInquiryDescription~<uuid>": who the client is, when he first joined
// and why he joined and left. Stored form: [["1.0", [<lasting user description>], <join time>,
// <join reason name>, <leave reason name>]]. Whether the client is reachable now is not stored:
// a description read back is not available until its request marks it so.
//
// ClientInInquiryDescriptions: the request's clients in the order given, with look-ups that scan
// from the front and the pick of the client who joined first.
//
// The reasons travel by name; a value without one is written "unknown <Enum> id (<n>)", and a
// name that is not in the table reads as 0. The name tables are filled before main, the reverse
// tables built once on the first read.
//
// Plain shared values; used on the domain model's thread.
#pragma once

#include "EnumNames.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/Identity.h"
#include "domainmodel/inquiry/LastingUserDescription.h"

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

namespace sl {
class Message;
}

namespace application::dm {

class User;

enum JoinInquiryReason : int32_t {
    UnknownJoinReason = 0,
    JoinByClientVeryFirstTime = 1,
    JoinByClientAgain = 2,
};

enum LeaveInquiryReason : int32_t {
    UnknownLeaveReason = 0,
    LeavedByUser = 1,
    LeavedDueToLostConnection = 2,
    KickedBySupporter = 3,
    HostOvertakenByOther = 4,
    SomebodyLoggedInLocally = 5,
    NumberReasons = 6,
};

extern hx::EnumNameMap const cJoinInquiryReason2String;
extern hx::EnumNameMap const cLeaveSessionReason2String;

std::ostream& operator<<(std::ostream& out, JoinInquiryReason value);
std::ostream& operator<<(std::ostream& out, LeaveInquiryReason value);
// One word by exact name; another word sets the fail state and leaves the value.
std::istream& operator>>(std::istream& in, JoinInquiryReason& value);
std::istream& operator>>(std::istream& in, LeaveInquiryReason& value);

class ClientInInquiryDescription : public hx::smart_ptr::Obj {
public:
    ClientInInquiryDescription() = default;

    // The live user: his address, computer, logon and rights; available, no reasons, no join time.
    static SmartPtr<ClientInInquiryDescription> createByUser(SmartPtr<User> const& user);
    // The stored form read from `json`; empty when it does not read. Any holder of the request
    // writes it.
    static SmartPtr<ClientInInquiryDescription> fromStoredText(std::string const& json);

    virtual std::string getType() const { return "ClientInInquiryDescription"; }
    virtual std::string getVersion() const { return "1.0"; }

    // The key the request keeps it under, and the one of the client's presence.
    std::string key() const;
    std::string presenceKey() const;

    void joinReason(JoinInquiryReason reason) { mJoinReason = reason; }
    void leaveReason(LeaveInquiryReason reason) { mLeaveReason = reason; }
    void initialJoinDateTime(DateTime const& time) { mJoined = time; }
    void setAvailable() { mAvailable = true; }
    void userIdentity(UserIdentity const& identity) { mUser->userIdentity(identity); }

    JoinInquiryReason joinReason() const { return mJoinReason; }
    LeaveInquiryReason leaveReason() const { return mLeaveReason; }
    DateTime const& initialJoinDateTime() const { return mJoined; }
    bool isAvailable() const { return mAvailable; }
    SmartPtr<LastingUserDescription> const& lastingUserDescription() const { return mUser; }

    UserIdentity userIdentity() const { return mUser->userIdentity(); }
    UUID const& uuid() const { return mUser->uuid(); }
    ComputerIdentity const& computerIdentity() const { return mUser->computerIdentity(); }
    std::string const& displayName() const { return mUser->displayName(); }
    std::string const& logonName() const { return mUser->logonPath(); }
    bool isSupporter() const { return mUser->isSupporter(); }
    UserFittingStrategy strategy() const { return mUser->strategy(); }

    // False for an empty argument.
    bool isSameUser(SmartPtr<User> const& user) const;
    bool isSameUser(UserIdentity const& identity) const;
    bool isSameUser(SmartPtr<ClientInInquiryDescription> const& other) const;
    // Not left: the leave reason is none of 1 to 5.
    bool isWithinInquiry() const;

    std::string storedText() const;
    void serialize(sl::Message& message) const;
    // Any version is read; a reason that is not a name reads as 0. Throws as the message does
    // when the form does not read.
    void deserialize(sl::Message& message);

private:
    // Never empty.
    SmartPtr<LastingUserDescription> mUser = SmartPtr<LastingUserDescription>(new LastingUserDescription());
    DateTime mJoined;
    JoinInquiryReason mJoinReason = UnknownJoinReason;
    LeaveInquiryReason mLeaveReason = UnknownLeaveReason;
    bool mAvailable = false;
};

class ClientInInquiryDescriptions {
public:
    using Client = SmartPtr<ClientInInquiryDescription>;

    ClientInInquiryDescriptions() = default;
    explicit ClientInInquiryDescriptions(std::vector<Client> clients);

    // The first hit in order; empty when none.
    Client find(UserIdentity const& identity) const;
    Client find(SmartPtr<User> const& user) const;
    // Same uuid of the lasting user description.
    Client findExact(Client const& client) const;
    // The same user by the lasting user description's rule.
    Client findSimilar(Client const& client) const;
    bool contains(UserIdentity const& identity) const { return bool(find(identity)); }

    // The earlier joined of the two; on equal times `b`; an empty one gives the other.
    static Client selectOlder(Client const& a, Client const& b);
    // The client who joined first; of equal times the last in order; empty for no client.
    Client oldestEntry() const;
    std::deque<Identity> identities() const;

    std::vector<Client> const& clients() const { return mClients; }
    size_t size() const { return mClients.size(); }

private:
    std::vector<Client> mClients;
};

} // namespace application::dm

namespace hx {
// The stream's text of the value.
std::string toString(application::dm::JoinInquiryReason value);
std::string toString(application::dm::LeaveInquiryReason value);
// onEmpty for an empty text, onError for a first word that is not a name.
application::dm::JoinInquiryReason fromString(
    std::string const& text, application::dm::JoinInquiryReason onError, application::dm::JoinInquiryReason onEmpty);
application::dm::LeaveInquiryReason fromString(
    std::string const& text, application::dm::LeaveInquiryReason onError, application::dm::LeaveInquiryReason onEmpty);
} // namespace hx
