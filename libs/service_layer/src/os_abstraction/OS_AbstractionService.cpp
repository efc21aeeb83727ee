#include "os_abstraction/OS_AbstractionService.h"

#include <atomic>

namespace service {

// The service between its creation and its shutdown.
std::atomic<OS_AbstractionService*> gOS_AbstractionServiceInstance { nullptr };

OS_AbstractionService::~OS_AbstractionService()
{
    OS_AbstractionService* self = this;
    gOS_AbstractionServiceInstance.compare_exchange_strong(self, nullptr);
    Service::onShutdownBegin();
}

void OS_AbstractionService::onCreationDone()
{
    gOS_AbstractionServiceInstance.store(this);
    Service::onCreationDone();
}

void OS_AbstractionService::onShutdownBegin()
{
    disconnect_all();
    OS_AbstractionService* self = this;
    gOS_AbstractionServiceInstance.compare_exchange_strong(self, nullptr);
    Service::onShutdownBegin();
}

hx::ErrorID OS_AbstractionService::tryInjectCtrlAltDel()
{
    OS_AbstractionService* instance = gOS_AbstractionServiceInstance.load();
    if (!instance)
        return hx::hx_NotInitialized;
    return instance->injectCtrlAltDel({}, {});
}

} // namespace service
