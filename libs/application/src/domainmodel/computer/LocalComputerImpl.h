// application::dm::LocalComputerImpl: this computer as the process sees it, a local singleton reached by its type name.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class LocalComputerImpl : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "LocalComputer"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
