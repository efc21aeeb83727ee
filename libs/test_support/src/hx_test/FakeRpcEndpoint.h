// A JSON-RPC endpoint that records the calls made through it and lets the test answer them, switch
// its connection state and raise its session change. Used on one thread, like the real endpoint.
#pragma once

#include "rpc/RpcEndpoint.h"

#include "time/Time.h"

#include <string>
#include <vector>

namespace hx::test {

class FakeRpcEndpoint : public service::middleware::RpcEndpoint {
public:
    struct Call {
        std::string kind;
        service::middleware::Addr addr;
        std::string params;
        service::middleware::OnResult onResult;
        service::middleware::OnFailure onFailure;
        uint64_t atMs = 0;
        bool open = true;
    };

    void rpc(service::middleware::Addr const& addr, std::string const& params,
        service::middleware::OnResult const& onResult, service::middleware::OnFailure const& onFailure) override
    {
        calls.push_back({ "rpc", addr, params, onResult, onFailure, hx::time::time_ms() });
    }
    void res(service::middleware::Addr const& addr, std::string const& params,
        service::middleware::OnResult const& onResult, service::middleware::OnFailure const& onFailure) override
    {
        calls.push_back({ "res", addr, params, onResult, onFailure, hx::time::time_ms() });
    }
    hx::delegate::signal<void()>& sessionChangeEvent() override { return mChange; }
    bool isConnecting() const override { return connecting; }
    bool isConnected() const override { return connected; }
    std::string home() const override { return mHome; }
    void home(std::string const& name) override { mHome = name; }
    uint32_t sentMsgs() const override { return 11; }
    uint32_t recMsgs() const override { return 12; }
    void setTimeOutMs(uint32_t ms) override { timeOutMs = ms; }
    // Ends every call still open, as the real endpoint does.
    void onShutdownBegin() override
    {
        RpcEndpoint::onShutdownBegin();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].open)
                fail(i, hx::sl_ObjectIsFinishing);
    }

    // Answers call `index`: an rpc call ends with its result, a res call stays open.
    void answer(size_t index, std::string const& result)
    {
        service::middleware::OnResult const onResult = calls.at(index).onResult;
        calls[index].open = calls[index].kind == "res";
        onResult(result);
    }
    void fail(size_t index, hx::ErrorID error)
    {
        service::middleware::OnFailure const onFailure = calls.at(index).onFailure;
        calls[index].open = false;
        onFailure(error);
    }
    // The index of the n-th call (from 1) to one member method; calls.size() when there is none.
    size_t indexOf(std::string const& memberMethod, size_t n) const
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].addr.memberMethod() == memberMethod && --n == 0)
                return i;
        return calls.size();
    }

    // Sets the connection state and raises the session change at once.
    void change(bool isConnecting, bool isConnected)
    {
        connecting = isConnecting;
        connected = isConnected;
        mChange();
    }
    // The calls to one member method ("auth::bindEndpoint"), in order.
    std::vector<Call> callsTo(std::string const& memberMethod) const
    {
        std::vector<Call> found;
        for (Call const& call : calls)
            if (call.addr.memberMethod() == memberMethod)
                found.push_back(call);
        return found;
    }

    std::vector<Call> calls;
    bool connecting = false;
    bool connected = false;
    uint32_t timeOutMs = 0;

private:
    hx::delegate::signal<void()> mChange;
    std::string mHome;
};

} // namespace hx::test
