// application::dm::Inquiry: a support request kept as a server object under "Inquiry~<name>".
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class Inquiry : public ServerDO {
public:
    static std::string type() { return "Inquiry"; }
    std::string getType() const override { return type(); }

    // The value under "AssignedRemoteAccess", the address of its session; empty when unset.
    std::string assignedSession() const { return get("AssignedRemoteAccess"); }
};

} // namespace application::dm
