// application::dm::SwitchProductGeneration: the switch to another product generation, a local singleton reached by its
// type name.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class SwitchProductGeneration : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "SwitchProductGeneration"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
