// service::middleware::RpcEndpoint: a JSON-RPC endpoint. It sends calls to its peer and hands each
// caller exactly one outcome (rpc) or every success reply up to one final failure (res), and offers
// its receiver table to the peer. The operations' contracts are those of the endpoint over
// transport channels (RpcEndpointOverTransportLayer.h).
//
// Bound to the thread that creates it; every operation runs there (checked in debug builds).
#pragma once

#include "rpc/Addr.h"
#include "rpc/RpcReceiver.h"

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

#include <cstdint>
#include <string>

namespace service::middleware {

class RpcEndpoint : public hx::SingleThreadPolicy, public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    ~RpcEndpoint() override;

    virtual void onCreationDone();
    virtual void onShutdownBegin();
    // A one-shot call: params is the text of a JSON array.
    virtual void rpc(Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
        = 0;
    // A call whose result callback stays registered (subscriptions).
    virtual void res(Addr const& addr, std::string const& params, OnResult const& onResult, OnFailure const& onFailure)
        = 0;
    // Emitted through the endpoint's thread queue when a channel was added or the session changed.
    virtual hx::delegate::signal<void()>& sessionChangeEvent() = 0;
    virtual bool isConnecting() const = 0;
    virtual bool isConnected() const = 0;
    virtual std::string home() const = 0;
    virtual void home(std::string const& name) = 0;
    virtual uint32_t sentMsgs() const = 0;
    virtual uint32_t recMsgs() const = 0;
    virtual void setTimeOutMs(uint32_t ms) = 0;

    RpcReceiver& rcv() { return mReceiver; }
    bool isCreated() const { return mCreated; }
    bool isShuttingDown() const { return mShuttingDown; }

private:
    RpcReceiver mReceiver;
    bool mCreated = false;
    bool mShuttingDown = false;
};

} // namespace service::middleware
