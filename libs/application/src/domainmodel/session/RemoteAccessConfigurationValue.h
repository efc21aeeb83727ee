// application::dm::RemoteAccessConfigurationValue: the settings a support session starts with.
// Shared by reference and handed to the new session unchanged; it is made by its factories, not by
// a repository. Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class RemoteAccessConfigurationValue : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "RemoteAccessConfigurationValue"; }
    std::string getType() const override { return type(); }
    using DomainObjectTraits::getVersion;
    std::string getVersion() const override { return "1.2"; }
};

} // namespace application::dm
