// application::dm::LocalComputerInquiryImpl: the support request of this computer, a local singleton made for the local
// computer.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class LocalComputerInquiryImpl : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "LocalComputerInquiry"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
