#include "service/Service.h"

#include "service/ServiceRepository.h"
#include "threading/ThreadCheck.h"

namespace service {

Service::~Service() = default;

void Service::onCreationDone()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "Service::onCreationDone");
    mCreationDone = true;
}

void Service::onShutdownBegin()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "Service::onShutdownBegin");
    mShutdownBegun = true;
}

SmartPtr<Service> Service::instance(std::string const& typeName)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "Service::instance");
    if (!mServiceRepository)
        return SmartPtr<Service>();
    return mServiceRepository->instance(typeName);
}

} // namespace service
