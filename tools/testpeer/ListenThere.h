// testpeer::listenThere: has a channel factory listen at an address on its owner thread and waits
// (cHandlerBound) for the port it listens at. The factory names the port or the error on another
// thread, and may report a stopped listener long after: `onFailure` hears every error, later ones
// too.
#pragma once

#include "Awaited.h"
#include "RunThere.h"

#include "ErrorID.h"
#include "threading/ThreadObj.h"
#include "transport/Channels/SourceSinkChannelFactory.h"
#include "transport/Url.h"

#include <functional>
#include <memory>
#include <utility>

namespace testpeer {

// The port listened at, or the error that stopped it (sl_TimeOut after the bound).
inline std::pair<hx::ErrorID, int> listenThere(hx::threading::ThreadObj& owner, sl::SourceSinkChannelFactory& factory,
    sl::Url const& at, sl::SourceSinkChannelFactory::StackBuilder const& builder,
    sl::SourceSinkChannelFactory::StackReady const& onAccepted, std::function<void(hx::ErrorID)> const& onFailure = {})
{
    // Shared with the factory's handlers, which outlive this call.
    auto const listening = std::make_shared<Awaited<std::pair<hx::ErrorID, int>>>();
    runThere(postTo(owner), [&] {
        factory.listen(
            at, builder, onAccepted,
            [listening](sl::Url const& url) {
                listening->give({ hx::NoError, url.getPortAsInt() });
            },
            [listening, onFailure](hx::ErrorID error) {
                listening->give({ error, -1 });
                if (onFailure)
                    onFailure(error);
            });
    });
    return listening->wait().value_or(std::pair { hx::sl_TimeOut, -1 });
}

} // namespace testpeer
