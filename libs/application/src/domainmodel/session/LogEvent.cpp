#include "domainmodel/session/LogEvent.h"

#include "Reflection.h"
#include "presentation/Message.h"

namespace application::dm {

void LogEvent::serialize(sl::Message& message) const
{
    message.WriteSignedInt(int32_t(id));
    sl::RpcProperty<std::vector<std::string>>::serialize(message, const_cast<std::vector<std::string>*>(&tokens));
}

LogEvent* LogEvent::deserialize(sl::Message& message)
{
    int32_t readId = 0;
    message.ReadSignedInt(readId);
    std::vector<std::string> readTokens;
    sl::RpcProperty<std::vector<std::string>>::deserialize(&readTokens, message);
    id = LogID(readId);
    tokens = std::move(readTokens);
    return this;
}

} // namespace application::dm
