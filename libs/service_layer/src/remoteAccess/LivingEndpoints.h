// service::LivingEndpoints: the endpoints (or facades) a client service made, kept weakly in the
// order they were made and never pruned, so that its shutdown can name those still alive. Used on
// the service's thread only (checked in debug builds).
#pragma once

#include "policies/CallPolicy.h"

#include <deque>
#include <memory>

namespace service {

class IRemoteAccessEndpoint;

class LivingEndpoints : public hx::SingleThreadPolicy {
public:
    void add(std::shared_ptr<IRemoteAccessEndpoint> const& endpoint)
    {
        checkThread("LivingEndpoints::add");
        mEndpoints.emplace_back(endpoint);
    }
    // Writes "still have living RemoteAccessEndpoints!" at level LogError with the statement
    // prefix `sourceAndLine` once for every endpoint that still exists.
    void warnAboutLiving(char const* sourceAndLine) const;

private:
    std::deque<std::weak_ptr<IRemoteAccessEndpoint>> mEndpoints;
};

} // namespace service
