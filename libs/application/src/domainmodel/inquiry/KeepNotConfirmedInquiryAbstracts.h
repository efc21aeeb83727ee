// application::dm::KeepNotConfirmedInquiryAbstracts: the summaries of support requests whose creation the server has
// not confirmed yet, a local singleton.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/DomainObject.h"

#include <string>

namespace application::dm {

class KeepNotConfirmedInquiryAbstracts : public DomainObjectTraits<DomainObjectBehaviour::LocalObject> {
public:
    static std::string type() { return "KeepNotConfirmedInquiryAbstracts"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
