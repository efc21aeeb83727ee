#include "domainmodel/session/SessionImpl.h"

#include "presentation/Message.h"

namespace application::dm {

SessionImpl::SessionImpl()
    : mCreationTime(DateTime::Current())
{
}

int64_t SessionImpl::durationSec() const
{
    return DateTime::Current().differenceInSeconds(mCreationTime);
}

void SessionImpl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "Session");
    message.WriteString(mSessionNameIdentity);
}

DistributedDO_Base* SessionImpl::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    message.ReadString(mSessionNameIdentity);
    return this;
}

} // namespace application::dm
