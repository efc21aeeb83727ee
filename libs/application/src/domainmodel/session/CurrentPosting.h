// application::dm::CurrentPosting: the posting a chat's author is writing, as a server object.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class CurrentPosting : public ServerDO {
public:
    static std::string type() { return "CurrentPosting"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
