// application::dm::InquiryRdModelProjectionActive: the read model of one open support request.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InquiryRdModelProjectionActive : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "InquiryRdModelProjectionActive"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
