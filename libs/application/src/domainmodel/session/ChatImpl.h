// application::dm::ChatImpl: the class made for the type name "Chat"; every chat object is one.
//
// Lives on the domain model's thread.
#pragma once

#include "domainmodel/session/Chat.h"

namespace application::dm {

class ChatImpl : public Chat { };

} // namespace application::dm
