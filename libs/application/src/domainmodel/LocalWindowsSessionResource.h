// application::dm::LocalWindowsSessionResource: a local singleton whose creation publishes the
// resource of this process's login session. It makes the distributed WindowsSessionResource when it
// is created and holds it until it is destroyed; the resource's address is the resource identity
// of this process's own user. In an isolated facade there is nothing to publish in, and mResource
// stays empty.
//
// Lives on the domain model's thread.
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/computer/WindowsSessionResource.h"

#include <string>

namespace application::dm {

class LocalWindowsSessionResource : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "LocalWindowsSessionResource"; }
    std::string getType() const override { return type(); }

    void onCreationDone() override;

    SmartPtr<WindowsSessionResource> mResource;
};

} // namespace application::dm
