// application::dm::InquiryRdModelProjectionArchive: the read model of one archived support request.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjectionArchive : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "InquiryRdModelProjectionArchive"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
