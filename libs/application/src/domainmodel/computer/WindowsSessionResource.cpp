#include "domainmodel/computer/WindowsSessionResource.h"

#include "presentation/Message.h"

namespace application::dm {

void WindowsSessionResourceImpl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "WindowsSessionResource");
}

DistributedDO_Base* WindowsSessionResourceImpl::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    return this;
}

} // namespace application::dm
