// service::RpcService: the service through which the program calls the server and peer endpoints
// over JSON-RPC, learns whether it is connected to the server, reads the name under which peers
// reach it (its home) and reads the server's clock. Kept in the service repository as
// "RpcService"; the server's client services take it as their ServerCalls.
//
// Calls take the params as the compact text of a JSON array and end through the endpoint's
// callbacks: rpc exactly once, res once per success reply up to one final failure.
//
// A service: bound to the thread that made it (the endpoint's thread); every operation runs there.
#pragma once

#include "rpc/Addr.h"
#include "rpc/RpcReceiver.h"
#include "rpc/ServerCalls.h"

#include "time/DateTime.h"

#include <cstdint>
#include <string>

namespace service {

class RpcService : public ServerCalls {
public:
    static constexpr char const* cServiceName = "RpcService";

    ~RpcService() override;

    // A one-shot call to another endpoint, addressed as given.
    virtual void rpc2client(middleware::Addr const& addr, std::string const& params,
        middleware::OnResult const& onResult, middleware::OnFailure const& onFailure)
        = 0;
    // A call to another endpoint that receives every success reply until its final failure.
    virtual void res2client(middleware::Addr const& addr, std::string const& params,
        middleware::OnResult const& onResult, middleware::OnFailure const& onFailure)
        = 0;
    // True while the endpoint connects or its name is being bound.
    virtual bool isConnecting() const = 0;
    // The server's clock now, as far as this process knows it.
    virtual hx::time::DateTime currentServerTime() const = 0;
    // The server's clock when the connection last got its name.
    virtual hx::time::DateTime connectServerTime() const = 0;
    virtual uint32_t sentMsgs() const = 0;
    virtual uint32_t recMsgs() const = 0;
    // The endpoint's call time-out.
    virtual void setTimeOutMs(uint32_t ms) = 0;
    // The table of the functions this program offers its peers.
    virtual middleware::RpcReceiver& rcv() = 0;
};

} // namespace service
