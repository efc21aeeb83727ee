#include "presentation/UI/ServiceRestart.h"

#include "FullLog.h"
#include "io/Path.h"
#include "process/ExecuteService.h"
#include "service/ServiceRepository.h"
#include "threading/LogonSession.h"
#include "threading/ProcessOptions.h"

#include <cstdint>

namespace application::presentation {

namespace {

// The restarter may wait for the administrator's password that long.
constexpr uint32_t cServiceRestartWaitMs = 600000;

// Reads nothing but its arguments: it runs on the pool thread that waits for the restarter.
void logServiceRestartResult(hx::ErrorID error, int64_t)
{
    if (error != hx::NoError)
        HX_LOG(LogError) << "ServiceRestart Problem - " << error << std::endl;
}

} // namespace

void restartRemoteHostService(::service::ServiceRepository* services)
{
    SmartPtr<::service::ExecuteService> const execute
        = services ? services->instance<::service::ExecuteService>() : nullptr;
    if (!execute) {
        logServiceRestartResult(hx::hx_CouldNotStartService, -1);
        return;
    }
    execute->runAsAdmin(hx::io::Path::mProcessPathWithName, "--StartMode AsServiceRestarter",
        ::service::SystemAccount(), hx::threading::CurrentSessionId, hx::threading::CreationFlagsDefault,
        &logServiceRestartResult, cServiceRestartWaitMs);
}

} // namespace application::presentation
