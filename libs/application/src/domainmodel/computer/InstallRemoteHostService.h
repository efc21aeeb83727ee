// application::dm::InstallRemoteHostService: installs the remote host, a local singleton.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InstallRemoteHostService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "InstallRemoteHostService"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
