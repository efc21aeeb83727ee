// application::dm::ChatRecordOnServer: the postings of a chat as a server object.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class ChatRecordOnServer : public ServerDO {
public:
    static std::string type() { return "ChatRecordOnServer"; }
    std::string getType() const override { return type(); }
};

} // namespace application::dm
