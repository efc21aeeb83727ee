// application::dm::InquiryDescription: the description of a support request as a server object.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class InquiryDescription : public ServerDO {
public:
    static std::string type() { return "InquiryDescription"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
