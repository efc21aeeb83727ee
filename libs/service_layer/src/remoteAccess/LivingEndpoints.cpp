#include "remoteAccess/LivingEndpoints.h"

#include "FullLog.h"

namespace service {

void LivingEndpoints::warnAboutLiving(char const* sourceAndLine) const
{
    checkThread("LivingEndpoints::warnAboutLiving");
    for (auto const& endpoint : mEndpoints)
        if (!endpoint.expired())
            hx::FullLog(LogError).stream()
                << hx::LogPrefix { sourceAndLine } << "still have living RemoteAccessEndpoints!" << std::endl;
}

} // namespace service
