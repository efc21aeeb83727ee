#include "domainmodel/user/User.h"

#include "domainmodel/Configuration.h"

#include "os_abstraction/OS_AbstractionService.h"

namespace application::dm {

void ConsoleUser::onCreationDone()
{
    UserImpl::onCreationDone();
    if (!isMyself())
        return;
    if (SmartPtr<Configuration> const settings = configuration())
        computerUUID(UUID(settings->getComputerIdentity().name()));
    bindLocalInquiries();
}

void ConsoleUser::onShutdownBegin()
{
    disconnect_all();
    UserImpl::onShutdownBegin();
}

void ConsoleUser::needHelp()
{
}

bool ConsoleUser::hasActiveDesktop() const
{
    ::service::OS_AbstractionService* const os = osApi();
    return os && (os->activeDesktopsOf(os->currentProcessWindowsSessionId()) & 1u) != 0;
}

} // namespace application::dm
