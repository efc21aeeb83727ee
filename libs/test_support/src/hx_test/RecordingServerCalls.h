// hx::test::RecordingServerCalls: the server calls of the store's client for tests that play the
// server themselves. It records every call with its callbacks; the test answers a call (result
// text or error) on the owner thread, as the endpoint would, and switches the connection, which
// raises the change notification as the RPC service does. Registered under "RpcService", it is
// what the registry's KeyValueService sends through.
#pragma once

#include "rpc/ServerCalls.h"

#include <string>
#include <vector>

namespace hx::test {

class RecordingServerCalls : public service::ServerCalls {
public:
    struct Call {
        std::string kind, method, params;
        service::middleware::OnResult onResult;
        service::middleware::OnFailure onFailure;
    };
    void rpc2server(std::string const& method, std::string const& params, service::middleware::OnResult const& onResult,
        service::middleware::OnFailure const& onFailure) override
    {
        calls.push_back({ "rpc", method, params, onResult, onFailure });
    }
    void res2server(std::string const& method, std::string const& params, service::middleware::OnResult const& onResult,
        service::middleware::OnFailure const& onFailure) override
    {
        calls.push_back({ "res", method, params, onResult, onFailure });
    }
    bool isConnected() const override { return connected; }
    std::string home() const override { return "me"; }

    // On the owner thread; notifies only on a change, like the RPC service.
    void setConnected(bool up)
    {
        if (up == connected)
            return;
        connected = up;
        notifyChange();
    }
    // "method params" of every call, in order.
    std::vector<std::string> sent() const
    {
        std::vector<std::string> lines;
        for (Call const& call : calls)
            lines.push_back(call.method + " " + call.params);
        return lines;
    }
    // The last call of a method; null when there is none.
    Call* last(std::string const& method)
    {
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->method == method)
                return &*call;
        return nullptr;
    }

    std::vector<Call> calls;
    bool connected = true;
};

} // namespace hx::test
