// service::Service: the base of every long-lived service of the process (the RPC connection, the
// network connection, port redirection, IPC, execute, update, ...). A service is made by the
// service repository on its first request and finds its sibling services through that
// repository by their type names.
//
// A service class names its type with `static constexpr char const* cServiceName`, the
// unqualified name of the interface it implements ("NetworkConnectionService"); an
// implementation inherits its interface's name.
//
// Reference counted; bound to the thread that made it (the thread that asked the repository
// for it). onCreationDone, onShutdownBegin and instance run on that thread.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

#include <string>

namespace service {

class ServiceRepository;

class Service : public hx::SingleThreadPolicy,
                public hx::delegate::CallBack,
                public hx::delegate::Observable,
                public hx::smart_ptr::Obj {
public:
    Service() = default;
    ~Service() override;

    // Run once by the repository after the service is made and configured, before anyone else
    // holds it. Overrides start their work and call the base.
    virtual void onCreationDone();
    // Run when the repository shuts its services down, while all of them still exist.
    // Overrides stop their work and call the base.
    virtual void onShutdownBegin();

    // The sibling service of that type name from this service's repository, made on the first
    // request; null without a repository or when the name has no creator.
    SmartPtr<Service> instance(std::string const& typeName);
    template <class T> SmartPtr<T> instance()
    {
        return hx::smart_ptr::static_pointer_cast<T>(instance(T::cServiceName));
    }

    ServiceRepository* serviceRepository() const { return mServiceRepository; }
    bool isCreationDone() const { return mCreationDone; }
    bool isShutdownBegun() const { return mShutdownBegun; }

private:
    friend class ServiceRepository;

    ServiceRepository* mServiceRepository = nullptr;
    bool mCreationDone = false;
    bool mShutdownBegun = false;
};

} // namespace service
