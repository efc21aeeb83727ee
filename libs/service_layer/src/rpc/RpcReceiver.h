// service::middleware::RpcReceiver: the table of functions an endpoint offers its peer, by
// member-method text ("loopback::echo"). A registered handler gets the caller's home (the request's
// idHome, which the server vouches for by putting the caller's bound name there), the decoded
// values and the two reply callbacks, exactly one of which it calls, now or later, on any thread.
// Parameters that do not decode are answered with hx_WrongParameter; a name without entry with
// sl_UnknownMethod, at once.
//
// Owned by its endpoint; registration and invoke run on the endpoint's thread (checked in debug
// builds). It never removes a registration and never looks at the reply callbacks' results.
#pragma once

#include "rpc/ArgCoding.h"

#include "policies/CallPolicy.h"
#include "threading/ThreadCheck.h"

#include <functional>
#include <map>
#include <string>

namespace service::middleware {

class RpcReceiver : public hx::SingleThreadPolicy {
public:
    using Handler
        = std::function<void(std::string const& caller, std::string const& params, OnResult const&, OnFailure const&)>;

    ~RpcReceiver() override;

    // V: the decoded values' types, given explicitly. `handler` is any callable of (caller, values...,
    // onResult, onFailure), a signal included (its slots then run where their connections say).
    // A second registration under a name replaces the first. `carriesSecret`: see decodeParams.
    template <class... V, class F> void registerReceiver(std::string const& name, F handler, bool carriesSecret = false)
    {
        HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "RpcReceiver::registerReceiver");
        mHandlers[name] = decodeParams<V...>(std::move(handler), carriesSecret);
    }

    void invoke(std::string const& name, std::string const& caller, std::string const& params, OnResult const& onResult,
        OnFailure const& onFailure);

private:
    std::map<std::string, Handler> mHandlers;
};

} // namespace service::middleware
