// application::dm::CreateAndAddInquiryBySupporterService: a supporter's creation of a support request and its addition
// to the account's list.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class CreateAndAddInquiryBySupporterService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "CreateAndAddInquiryBySupporterService"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
