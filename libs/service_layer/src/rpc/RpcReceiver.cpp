#include "rpc/RpcReceiver.h"

namespace service::middleware {

RpcReceiver::~RpcReceiver() = default;

void RpcReceiver::invoke(std::string const& name, std::string const& caller, std::string const& params,
    OnResult const& onResult, OnFailure const& onFailure)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "RpcReceiver::invoke");
    auto found = mHandlers.find(name);
    if (found == mHandlers.end()) {
        onFailure(hx::sl_UnknownMethod);
        return;
    }
    found->second(caller, params, onResult, onFailure);
}

} // namespace service::middleware
