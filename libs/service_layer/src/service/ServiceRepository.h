// service::ServiceRepository: the registry of the process's services. Code never constructs a
// service: it asks the repository by type name, and the repository makes the service on the
// first request (creator, then configuration hook, then onCreationDone), keeps it and hands out
// the same object from then on. A type name without a creator gives a null reference.
//
// Created, filled and deleted by one thread (the main thread in the program); no lock. Services
// are made on, and bound to, the thread that first asks for them.
#pragma once

#include "policies/CallPolicy.h"
#include "service/Service.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace service {

class ServiceRepository : public hx::SingleThreadPolicy {
public:
    // Fills the reference it is given with a new service.
    using Creator = std::function<void(SmartPtr<Service>*)>;
    using Configurator = std::function<void(Service*)>;

    ServiceRepository() = default;
    // Shuts the services down, then drops the creators, the hooks and the services.
    ~ServiceRepository() override;

    SmartPtr<Service> instance(std::string const& typeName);
    template <class T> SmartPtr<T> instance()
    {
        return hx::smart_ptr::static_pointer_cast<T>(instance(T::cServiceName));
    }

    // Registers `Impl` under the type name of its interface, replacing an earlier creator (and
    // hook, when one is given). A service already made under that name stays.
    template <class Impl> void registerType() { registerCreator(Impl::cServiceName, makeCreator<Impl>(), nullptr); }
    template <class Impl> void registerType(Configurator configure)
    {
        registerCreator(Impl::cServiceName, makeCreator<Impl>(), std::move(configure));
    }
    // Drops the creator and hook of a type this process never uses: instance() gives null for it
    // from then on. A service already made under that name stays.
    void withoutType(std::string const& typeName);
    // Enters a service made elsewhere; a null reference is ignored and an existing entry stays.
    void registerType(std::string const& typeName, SmartPtr<Service> const& service);

    // Makes, configures and announces a new service without entering it; null without a creator.
    SmartPtr<Service> create(std::string const& typeName);
    // onShutdownBegin of every service made so far, in byte-wise order of their type names.
    void shutdownServices();

    // Type names in byte-wise order: with a creator, with a configuration hook, made so far.
    std::vector<std::string> creatorNames() const { return namesOf(mCreators); }
    std::vector<std::string> configuratorNames() const { return namesOf(mConfigurators); }
    std::vector<std::string> instanceNames() const { return namesOf(mInstances); }

private:
    template <class Impl> static Creator makeCreator()
    {
        return [](SmartPtr<Service>* into) { *into = SmartPtr<Service>(new Impl()); };
    }
    void registerCreator(std::string const& typeName, Creator creator, Configurator configure);
    template <class Map> static std::vector<std::string> namesOf(Map const& map)
    {
        std::vector<std::string> names;
        for (auto const& entry : map)
            names.push_back(entry.first);
        return names;
    }

    std::map<std::string, SmartPtr<Service>> mInstances;
    std::map<std::string, Creator> mCreators;
    std::map<std::string, Configurator> mConfigurators;
};

} // namespace service
