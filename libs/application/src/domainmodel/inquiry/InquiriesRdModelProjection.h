// application::dm::InquiriesRdModelProjection: the read model of a list of support requests.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class InquiriesRdModelProjection : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "InquiriesRdModelProjection"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
