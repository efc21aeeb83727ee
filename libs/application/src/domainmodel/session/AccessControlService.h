// application::dm::AccessControlService: the access rules of a session's supporter for one support request.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class AccessControlService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "AccessControlService"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
