// application::dm::DM_Builder: builds the two registries of a process and tears them down again:
// the service registry, filled with the creator of every service type, and the domain-object
// repository facade, filled with every domain-object type. A process started as the service
// (privilege 0) gets an isolated facade; every other privilege a connected one. The RPC service
// takes the caller's endpoint where one is given, else one made on its first request through the
// gateway tunnel's SOCKS5 port, else (privilege 0 without an endpoint) it is not registered.
//
// Building creates no service. Built once and demolished once, on its owner thread, the main
// thread of the client; the facade always goes before the registry, so every service still exists
// while the repositories are torn down.
#pragma once

#include "delegate/CallBack.h"
#include "policies/CallPolicy.h"

#include "ErrorID.h"
#include "StartVocabulary.h"

#include <functional>

namespace service {
class Service;
class ServiceRepository;
namespace middleware {
class RpcEndpoint;
}
} // namespace service

namespace application::service {
class DO_Repository;
}

namespace application::dm {

// The configuration callback of the RPC service when no endpoint is given: an endpoint to the
// server's JSON-RPC port through the registry's network connection service, with `timeOutMs`.
void createEndpointAndConfigureRpcService(
    ::service::Service* service, ::service::ServiceRepository* services, unsigned int timeOutMs);

class DM_Builder : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    using Done = std::function<void(hx::ErrorID)>;

    // The RPC service's call time-out.
    static constexpr unsigned int cRpcTimeOutMs = 15000;

    DM_Builder() = default;
    // Deletes nothing: demolish first.
    ~DM_Builder() override;

    // Sets both repositories up; `endpoint` may be null. Always NoError.
    hx::ErrorID build(::service::middleware::RpcEndpoint* endpoint, tavolux::PrivilegeOfProcess privilege);
    void setUpRepositories(::service::middleware::RpcEndpoint* endpoint, tavolux::PrivilegeOfProcess privilege);
    // Registers the service types, with their configuration callbacks.
    static void addDefaultTypes(::service::ServiceRepository* services, ::service::middleware::RpcEndpoint* endpoint,
        tavolux::PrivilegeOfProcess privilege);
    // Registers every domain-object type with the repository that keeps it; the distributed and
    // server types only where the facade has those repositories.
    static void addDefaultTypes(application::service::DO_Repository* objects);

    // Deletes the facade, then the registry (which shuts the created services down in byte order
    // of their type names), then posts done(NoError) to the owner thread when done is not empty.
    void demolish(Done const& done);

    ::service::ServiceRepository* mServiceRepository = nullptr;
    application::service::DO_Repository* mObjectRepository = nullptr;
};

} // namespace application::dm
