// application::dm::LocalComputerInquiryImpl: the support request of this computer, a local
// singleton made for the local computer. It names the read model of the request this computer is
// in, the user object that is the member of it, and the home of the controller of the session in
// which that user presents; the users follow it through its change notification.
//
// Until the local computer takes part in requests, it names none of them, so every caller counts
// as a stranger to this computer's session.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjection;
class User;

class LocalComputerInquiryImpl : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "LocalComputerInquiry"; }
    std::string getType() const override { return type(); }

    // The read model of the current request; empty outside one.
    virtual SmartPtr<InquiryRdModelProjection> currentInquiry() const;
    bool hasCurrentInquiry() const { return bool(currentInquiry()); }
    // The user object that is this computer's member of the current request; empty outside one.
    virtual SmartPtr<User> myselfWithinInquiry() const;
    // The home of the process controlling the session in which the member presents; empty when
    // there is none.
    virtual std::string sessionControllerHome() const;
};

} // namespace application::dm
