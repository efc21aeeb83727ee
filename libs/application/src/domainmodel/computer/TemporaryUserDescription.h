// application::dm::TemporaryUserDescription: one user signed on at a computer, the value of an
// expiring key of the computer's server object: who (user identity, resource, logon name, type),
// in which login session and privilege state, signed on by which program (product role, process
// id) and when (server time).
//
// Stored form, version "1.4": [["1.4", user, resource, levelable state, login session, user type,
// logon name, product role by name, process id, signed on at]]; a reader takes the user type from
// "1.1" on, the logon name from "1.2", the role from "1.3", process id and time from "1.4". An
// older form has the largest process id and the role roleUndefined.
//
// A value; made and read on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DateTime.h"
#include "domainmodel/DomainEnums.h"
#include "domainmodel/user/User.h"
#include "threading/LogonSession.h"
#include "vorna/VornaEnums.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace service {
class ServiceRepository;
}

namespace application::dm {

class TemporaryUserDescription : public hx::smart_ptr::Obj {
public:
    // From the user object, with this process's id and the server's time.
    static SmartPtr<TemporaryUserDescription> create(
        ::service::ServiceRepository& services, SmartPtr<User> const& user, vorna::COMPONENT_ROLE role);

    ~TemporaryUserDescription() override;

    virtual std::string getType() const { return "TemporaryUserDescription"; }
    virtual std::string getVersion() const { return "1.4"; }

    void serialize(sl::Message& message) const;
    // Throws as the message does when the form does not read; the caller drops the entry then.
    TemporaryUserDescription* deserialize(sl::Message& message);
    std::string asJsonString() const;

    UserIdentity mUserIdentity;
    hx::threading::LOGON_SESSION_ID mLogonSession = hx::threading::InvalidSessionId;
    uint64_t mProcessId = 0;
    UAC_Level_State mLevelableState = Levelable_by_Myself;
    std::string mResourceIdentity;
    std::string mUserType;
    std::string mLogonName;
    vorna::COMPONENT_ROLE mProductRole = vorna::roleUndefined;
    DateTime mSignedOnAt;
};

} // namespace application::dm
