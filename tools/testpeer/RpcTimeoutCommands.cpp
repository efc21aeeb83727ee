// How long the peer's calls wait for their answers. The model starts with the program's own
// time-out; a call that waits for a person on the other side (an access question runs 30 s)
// needs longer, as a supporter's program waiting for that answer does:
//   rpc-timeout <ms>   -> ok once each call of the model's RPC service waits <ms> (1 to the
//       handler's bound) for its answer from then on
#include "Commands.h"
#include "PeerModel.h"

#include "rpc/RpcService.h"

#include <chrono>
#include <optional>

namespace testpeer {

namespace {

std::string setRpcTimeOut(PeerLink& peer, Words const& arguments)
{
    constexpr int cLongest = int(std::chrono::milliseconds(cHandlerBound).count());
    std::optional<int> const ms = arguments.size() == 1 ? number(arguments[0]) : std::nullopt;
    if (!ms || *ms < 1 || *ms > cLongest)
        return errorReply(hx::hx_WrongParameter, "usage: rpc-timeout <ms, 1 to " + std::to_string(cLongest) + ">");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    bool set = false;
    peer.model().run([&] {
        SmartPtr<::service::RpcService> const service = peer.model().rpc();
        if (!service)
            return;
        service->setTimeOutMs(uint32_t(*ms));
        set = true;
    });
    return set ? okReply() : errorReply(hx::sl_WrongState, "the model has no RPC service");
}

CommandRegistration const cRpcTimeoutCommands({ { "rpc-timeout", setRpcTimeOut } });

} // namespace

} // namespace testpeer
