// service::middleware::JSON_ChannelFactory: how an endpoint opens one JSON channel to its peer.
// Each call starts one attempt, whose outcome reaches exactly one of the two callbacks, on a thread
// of the factory's choosing (the endpoint binds both to its own thread). The factory keeps nothing
// of an attempt and never retries.
//
// Owned alone by its endpoint and called on the endpoint's thread.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <cstdint>
#include <functional>

namespace service::middleware {

class JSON_ChannelFactory : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy {
public:
    using OnConnected = std::function<void(SmartPtr<sl::JSON2TransportLayerAdapter> const&)>;
    using OnFailed = std::function<void(hx::ErrorID)>;

    ~JSON_ChannelFactory() override = default;

    // Starts one attempt.
    virtual void operator()(OnConnected const& onConnected, OnFailed const& onFailed) = 0;
    // Attempts started so far.
    virtual uint32_t connectAttempts() const = 0;
};

} // namespace service::middleware
