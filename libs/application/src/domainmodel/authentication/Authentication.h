// application::dm::Authentication: the process's one login of a supporter account (the local
// singleton "Authentication"). It logs an account in and off through the server's authentication
// calls and keeps what the last successful login returned: the logged-in flag, the company account
// identity, the company's properties, the supporter's description and the logon time. Nothing of
// it is stored anywhere else; the values live until the next login answer, logoff or failure.
//
// States: logged out (flag false, identity empty, an empty properties record)
//   --login answered with success--> logged in
//   logged in or out --failed login, any logoff answer--> logged out
// A request alone changes nothing; answers are applied in the order they arrive. The last error
// (hx::LastErrorPolicy) holds the error of the last failure, 0 after a success.
//
// Observers get one change notification for all changes of an answer, and one whenever the
// authentication service reports a change of its server connection (isWorking may have changed).
//
// Lives on the domain model's thread; operations return at once and their callbacks run later as
// tasks on that thread, never inside the call. No lock.
#pragma once

#include "domainmodel/DateTime.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"
#include "policies/CallPolicy.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <functional>
#include <string>

namespace service {
class CompanyProperties;
class SupporterDescriptionValue;
} // namespace service

namespace application::dm {

class Authentication : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>, public hx::LastErrorPolicy {
public:
    // Called with 0 on success, otherwise with the service's error unchanged; an empty one is not called.
    using Callback = std::function<void(hx::ErrorID)>;

    static std::string type() { return "Authentication"; }
    std::string getType() const override { return type(); }

    // Sends the login name and the password unchanged; every call sends its own request.
    virtual void login_wAccount(std::string const& loginName, std::string const& password, Callback const& callback)
        = 0;
    // Sends the logoff whether or not the account is logged in.
    virtual void logoff(Callback const& callback) = 0;
    // Never empty: an empty record while logged out.
    virtual SmartPtr<::service::CompanyProperties> companyProperties() const = 0;
    // Empty before the first successful login; kept by a logoff.
    virtual SmartPtr<::service::SupporterDescriptionValue> supporterConfig() const = 0;
    // "CompanyAccount~" and the account's id; empty while logged out.
    virtual CompanyAccountIdentity companyIdentity() const = 0;
    virtual bool isLoggedIn() const = 0;
    // The server's time of the last successful login; kept by a logoff.
    virtual DateTime lastLogon() const = 0;
    // Whether the server connection is up with the endpoint's name bound; not the login.
    virtual bool isWorking() const = 0;
};

} // namespace application::dm
