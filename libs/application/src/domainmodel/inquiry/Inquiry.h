// application::dm::Inquiry: a support request kept as a server object under "Inquiry~<name>".
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class OwnerOfInquiryDescription;

class Inquiry : public ServerDO {
public:
    static std::string type() { return "Inquiry"; }
    std::string getType() const override { return type(); }

    // The value under "AssignedRemoteAccess", the address of its session; empty when unset.
    std::string assignedSession() const { return get("AssignedRemoteAccess"); }
    // The identities of the request's chat, history chat, support notes and description object;
    // empty when the key is unset.
    std::string chatIdentity() const { return get("AssignedChat"); }
    std::string historyIdentity() const { return get("AssignedHistory"); }
    std::string notesIdentity() const { return get("SupportNotes"); }
    std::string descriptionIdentity() const { return get("Description"); }
    // The supporter the request is assigned to, read from "cAssignedTo"; empty when the key is
    // unset or its value does not read (logged, and then the request counts as unassigned).
    SmartPtr<OwnerOfInquiryDescription> assignedSupporter() const;
    bool isAssigned() const;
};

} // namespace application::dm
