// application::dm::LocalComputer: this computer as the process sees it, the local singleton
// "LocalComputer" reached through the facade's instance(). It gives this computer's server object
// once that is known.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class Computer;

class LocalComputer : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "LocalComputer"; }
    std::string getType() const override { return type(); }

    // Empty until this computer's server object is found.
    virtual SmartPtr<Computer> computer() const = 0;
};

} // namespace application::dm
