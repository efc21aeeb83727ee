// application::dm::ClientInInquiryDescription: a client of a support request as the request
// records it under "ClientInInquiryDescription~<uuid>": who the client is, when he first joined
// and why he joined and left. Stored form: [["1.0", [<lasting user description>], <join time>,
// <join reason name>, <leave reason name>]].
//
// A plain shared value; made on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/Identity.h"
#include "domainmodel/inquiry/LastingUserDescription.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class User;

class ClientInInquiryDescription : public hx::smart_ptr::Obj {
public:
    static constexpr char cJoinByClientVeryFirstTime[] = "JoinByClientVeryFirstTime";
    static constexpr char cUnknownLeaveReason[] = "UnknownLeaveReason";

    // The live user: his address, computer, logon and rights; no reasons, no join time.
    static SmartPtr<ClientInInquiryDescription> createByUser(SmartPtr<User> const& user);

    // The key the request keeps it under.
    std::string key() const;
    std::string const& userIdentity() const { return mUser->userIdentity(); }
    ComputerIdentity computerIdentity() const { return mUser->computerIdentity(); }
    std::string const& uuid() const { return mUser->uuid(); }

    void joinReason(std::string const& name) { mJoinReason = name; }
    void leaveReason(std::string const& name) { mLeaveReason = name; }
    void initialJoinDateTime(DateTime const& time) { mJoined = time; }

    std::string storedText() const;
    void serialize(sl::Message& message) const;

private:
    // Never empty.
    SmartPtr<LastingUserDescription> mUser = SmartPtr<LastingUserDescription>(new LastingUserDescription());
    DateTime mJoined;
    std::string mJoinReason = "UnknownJoinReason";
    std::string mLeaveReason = cUnknownLeaveReason;
};

} // namespace application::dm
