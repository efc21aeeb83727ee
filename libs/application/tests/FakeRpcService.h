// An RPC service that keeps the calls made to other endpoints for the test to look at and answer,
// and offers a real receiver table, so a test can play an incoming call. The test sets its home and
// whether it is connected, and raises its change notification. Made and used on one thread object,
// like the real service.
#pragma once

#include "rpc/RpcService.h"

#include <string>
#include <vector>

namespace application::test {

class FakeRpcService : public ::service::RpcService {
public:
    struct Call {
        std::string kind;
        std::string addr;
        std::string params;
        ::service::middleware::OnResult onResult;
        ::service::middleware::OnFailure onFailure;
    };

    explicit FakeRpcService(std::string home)
        : homeName(std::move(home))
    {
    }

    void rpc2server(std::string const& method, std::string const& params,
        ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) override
    {
        calls.push_back({ "rpc", "server/" + method, params, onResult, onFailure });
    }
    void res2server(std::string const& method, std::string const& params,
        ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) override
    {
        calls.push_back({ "res", "server/" + method, params, onResult, onFailure });
    }
    void rpc2client(::service::middleware::Addr const& addr, std::string const& params,
        ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) override
    {
        calls.push_back({ "rpc", addr.addr(), params, onResult, onFailure });
    }
    void res2client(::service::middleware::Addr const& addr, std::string const& params,
        ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) override
    {
        calls.push_back({ "res", addr.addr(), params, onResult, onFailure });
    }
    bool isConnected() const override { return connected; }
    std::string home() const override { return homeName; }
    bool isConnecting() const override { return false; }
    hx::time::DateTime currentServerTime() const override { return serverTime; }
    hx::time::DateTime connectServerTime() const override { return {}; }
    uint32_t sentMsgs() const override { return uint32_t(calls.size()); }
    uint32_t recMsgs() const override { return 0; }
    void setTimeOutMs(uint32_t) override { }
    ::service::middleware::RpcReceiver& rcv() override { return mReceiver; }

    // The calls to one member method of the server ("kvs::combine"), in order.
    std::vector<Call> callsTo(std::string const& memberMethod) const
    {
        std::vector<Call> found;
        for (Call const& call : calls)
            if (call.addr == "server/" + memberMethod)
                found.push_back(call);
        return found;
    }

    // The calls besides the distributed objects' renewal ("kvs::expire"): the layer timer aligns it
    // to its own ticks, so its first call may come at any time.
    std::vector<Call> callsBesidesRenewal() const
    {
        std::vector<Call> found;
        for (Call const& call : calls)
            if (call.addr != "server/kvs::expire")
                found.push_back(call);
        return found;
    }

    std::vector<Call> calls;
    std::string homeName;
    bool connected = true;
    hx::time::DateTime serverTime;

private:
    ::service::middleware::RpcReceiver mReceiver;
};

} // namespace application::test
