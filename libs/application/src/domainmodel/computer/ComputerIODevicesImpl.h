// application::dm::ComputerIODevicesImpl: the input and output devices of this computer, a local singleton reached by
// its type name.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class ComputerIODevicesImpl : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "ComputerIODevices"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
