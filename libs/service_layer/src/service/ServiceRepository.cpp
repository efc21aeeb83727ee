#include "service/ServiceRepository.h"

#include "threading/ThreadCheck.h"

namespace service {

ServiceRepository::~ServiceRepository()
{
    shutdownServices();
    mCreators.clear();
    mConfigurators.clear();
    mInstances.clear();
}

SmartPtr<Service> ServiceRepository::instance(std::string const& typeName)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "ServiceRepository::instance");
    auto found = mInstances.find(typeName);
    if (found != mInstances.end())
        return found->second;
    registerType(typeName, create(typeName));
    // The new service's own creation may have entered one under this name first; that one stays.
    found = mInstances.find(typeName);
    return found != mInstances.end() ? found->second : SmartPtr<Service>();
}

void ServiceRepository::registerType(std::string const& typeName, SmartPtr<Service> const& service)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "ServiceRepository::registerType");
    if (service)
        mInstances.emplace(typeName, service);
}

void ServiceRepository::withoutType(std::string const& typeName)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "ServiceRepository::withoutType");
    mCreators.erase(typeName);
    mConfigurators.erase(typeName);
}

SmartPtr<Service> ServiceRepository::create(std::string const& typeName)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "ServiceRepository::create");
    auto const creator = mCreators.find(typeName);
    if (creator == mCreators.end())
        return SmartPtr<Service>();
    SmartPtr<Service> service;
    // A copy: a hook may register types while this one runs.
    Creator const make = creator->second;
    make(&service);
    service->mServiceRepository = this;
    auto const configurator = mConfigurators.find(typeName);
    if (configurator != mConfigurators.end()) {
        Configurator const configure = configurator->second;
        configure(service.get());
    }
    service->onCreationDone();
    return service;
}

void ServiceRepository::shutdownServices()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "ServiceRepository::shutdownServices");
    // A copy: a service may ask for a sibling while it shuts down.
    auto const services = mInstances;
    for (auto const& [name, service] : services)
        service->onShutdownBegin();
}

void ServiceRepository::registerCreator(std::string const& typeName, Creator creator, Configurator configure)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "ServiceRepository::registerType");
    mCreators[typeName] = std::move(creator);
    if (configure)
        mConfigurators[typeName] = std::move(configure);
}

} // namespace service
