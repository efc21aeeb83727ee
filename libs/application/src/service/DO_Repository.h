// application::service::DO_Repository: the one entry point through which states, views,
// factories and domain objects reach domain objects. It owns the repositories behind it and hands
// each request to the right one. An isolated facade, for a process without a server connection,
// has the local repository only; the distributed and server object repositories are null there.
//
// Typed access takes a class's type name from its static type() and converts the repository's
// result to that class without a run-time check: the type name decides the class.
//
// Made and destroyed by the model builder, before the service registry goes; bound to the domain
// model's thread; no lock. Its CallBack part owns the connections of its chained look-ups, which
// its destructor cuts first.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "policies/CallPolicy.h"
#include "service/LocalDO_Repository.h"

#include <string>
#include <utility>

namespace service {
class ServiceRepository;
}

namespace application::service {

class DistributedDO_Repository;
class ServerDO_Repository;

class DO_Repository : public dm::DO_Shortcuts, public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    // A new facade with the local repository only, owned by the caller.
    static DO_Repository* createIsolated_Repository(::service::ServiceRepository* services);

    explicit DO_Repository(::service::ServiceRepository* services);
    // Announces the end on onDestroy(), cuts the facade's own connections, then deletes the local
    // repository, which runs the shutdown hooks of its cached objects.
    ~DO_Repository() override;

    ::service::ServiceRepository* serviceRepo() const { return mServices; }
    LocalDO_Repository* localRepo() const { return mLocalRepo; }
    // Null in an isolated facade.
    DistributedDO_Repository* distributedDO_Repo() const { return mDistributedRepo; }
    ServerDO_Repository* serverDO_Repo() const { return mServerRepo; }

    // Whether the registry's "RpcService" exists and is connected; it is made by this request
    // where it has a creator.
    bool isConnectedToServer() const;
    // The change signal of "RpcService": every change of the server connection. The registry must
    // be able to make that service.
    hx::delegate::signal0<void>& changedConnectionEvent() const;

    // The cached singleton of T, made on the first request; empty when T is not registered.
    template <class T> SmartPtr<T> instance() { return cast<T>(mLocalRepo->instance(T::type())); }
    // The cached object under T's type name; makes nothing.
    template <class T> SmartPtr<T> findLocal() const { return cast<T>(mLocalRepo->find(T::type())); }
    // A new configured T with its type name as identity, not cached.
    template <class T, class... Args> SmartPtr<T> createLocalSingleton(Args&&... args)
    {
        return cast<T>(mLocalRepo->create<T>(std::forward<Args>(args)...));
    }
    // A new configured T with `name` as identity, not cached.
    template <class T, class... Args> SmartPtr<T> createLocal_w_Name(std::string const& name, Args&&... args)
    {
        return cast<T>(mLocalRepo->create_w_name<T>(name, std::forward<Args>(args)...));
    }

    // Drops the local current resources that nobody else holds.
    void cleanUpCaches();

    // Emitted when the facade is being destroyed.
    hx::delegate::signal0<void>& onDestroy() { return mOnDestroy; }

private:
    template <class T> static SmartPtr<T> cast(SmartPtr<dm::DomainObject> const& object)
    {
        return hx::smart_ptr::static_pointer_cast<T>(object);
    }

    ::service::ServiceRepository* mServices;
    LocalDO_Repository* mLocalRepo = nullptr;
    DistributedDO_Repository* mDistributedRepo = nullptr;
    ServerDO_Repository* mServerRepo = nullptr;
    hx::delegate::signal0<void> mOnDestroy;
};

} // namespace application::service
