// application::dm::InquiryRdModelProjection: the read model of one support request, as the user
// interface and the support-request services follow it. An open request has an active read model,
// bound to the request and the objects around it; an archived one a read model of its archived
// record. Both are local objects named "InquiryRdModelProjection~<the request's object name>".
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/Identity.h"

#include <string>

namespace application::dm {

class Inquiry;
class Session;

class InquiryRdModelProjection : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    // The type part of every read model's name; the objects are of the two kinds below it.
    static std::string type() { return "InquiryRdModelProjection"; }

    // The identity of the request shown.
    virtual InquiryIdentity identity() const = 0;
    // The live request; empty for an archived one.
    virtual SmartPtr<Inquiry> inquiry() const = 0;
    // The request's session; empty outside a session.
    virtual SmartPtr<Session> assignedSession() const = 0;
};

} // namespace application::dm
