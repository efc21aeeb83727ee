// service::ServerCalls: what the server's client services (authentication, key-value store) use of
// the RPC service: calls to the server's endpoint by member-method text ("kvs::get"), one-shot
// (rpc2server) or kept open for every later reply (res2server), whether the server connection is
// up, this client's endpoint name there, and a change notification at every change of the
// connection. The RPC service (rpc/RpcService.h) derives from it, so the program hands that
// service to the clients; tests put a small fake there.
//
// A service: shared by counted pointer, called on its owner thread. Outcomes arrive only through
// the callbacks.
#pragma once

#include "rpc/ArgCoding.h"
#include "service/Service.h"

#include <string>

namespace service {

class ServerCalls : public Service {
public:
    ~ServerCalls() override = default;

    virtual void rpc2server(std::string const& method, std::string const& params, middleware::OnResult const& onResult,
        middleware::OnFailure const& onFailure)
        = 0;
    virtual void res2server(std::string const& method, std::string const& params, middleware::OnResult const& onResult,
        middleware::OnFailure const& onFailure)
        = 0;
    virtual bool isConnected() const = 0;
    virtual std::string home() const = 0;
};

} // namespace service
