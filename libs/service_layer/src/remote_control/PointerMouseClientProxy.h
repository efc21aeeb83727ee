// service::remote_control::PointerMouseClientProxy: the viewer's replica of a sharing peer's
// pointer mouse (created by name as "PointerMouse" with the proxy and client roles). It sends
// pointer requests to the home, throttled: a move with unchanged modifiers at most once in 30 ms,
// a change of the modifiers at once, a repeat of the last sent position and modifiers never. A
// dropped request is not kept for later.
//
// The throttle fields are not locked: the pointer requests of one proxy come from one thread, the
// one on which the endpoint forwards the viewer's pointer input.
#pragma once

#include "remote_control/PointerMouseRMI.h"

#include <cstdint>
#include <functional>
#include <string>

namespace service::remote_control {

class PointerMouseClientProxy : public PointerMouseRMI {
    SL_REMOTE_REFLECTION(PointerMouseClientProxy, PointerMouseRMI)

public:
    // Milliseconds of a monotonic clock; hx::time::time_ms unless a test sets another.
    using Clock = std::function<uint64_t()>;
    static constexpr uint64_t cMoveIntervalMs = 30;

    PointerMouseClientProxy();
    ~PointerMouseClientProxy() override;

    void pointerMouseRequest(std::string const& user, MODIFIERS modifiers, hx::Point const& position,
        std::string const& creation, std::string const& comment) override;
    // Whether a pointer request is to be sent; remembers it as the last sent one when it is.
    bool setPointerRequest(MODIFIERS modifiers, hx::Point const& position);
    void setClock(Clock clock) { mClock = std::move(clock); }

private:
    MouseAction mLastPointerRequest;
    uint64_t mNextPointerRequestTime = 0;
    Clock mClock;
};

} // namespace service::remote_control
