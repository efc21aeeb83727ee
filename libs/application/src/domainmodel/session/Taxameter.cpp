#include "domainmodel/session/Taxameter.h"

#include "presentation/Message.h"

namespace application::dm {

void Taxameter::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "Taxameter");
}

DistributedDO_Base* Taxameter::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    return this;
}

} // namespace application::dm
