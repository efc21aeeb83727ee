#include "domainmodel/user/User.h"

#include "presentation/Message.h"

namespace application::dm {

void User::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, getType().c_str());
}

DistributedDO_Base* User::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    return this;
}

} // namespace application::dm
