// service::remote_control::InputControlClientProxy: the viewer's replica of a sharing peer's input
// control (created by name as "InputControl" with the proxy and client roles). A request made on
// it locally is recorded and sent to the home; an event from the home is recorded, emitted and
// relayed to this proxy's own subscribers.
//
// Mouse requests are throttled: one that only moves the pointer goes out at most once in 30 ms,
// one that changes the modifiers or carries a wheel step at once, one that repeats the last sent
// position and modifiers without a wheel step never. A dropped request is not kept for later.
// Events that repeat the last position, shape and modifiers without a wheel step are dropped.
//
// The throttle fields are not locked: the mouse requests of one proxy come from one thread, the
// one on which the endpoint forwards the viewer's input. Everything else as InputControlRMI.
#pragma once

#include "remote_control/InputControlRMI.h"

#include <cstdint>
#include <functional>
#include <string>

namespace service::remote_control {

class InputControlClientProxy : public InputControlRMI {
    SL_REMOTE_REFLECTION(InputControlClientProxy, InputControlRMI)

public:
    // Milliseconds of a monotonic clock; hx::time::time_ms unless a test sets another.
    using Clock = std::function<uint64_t()>;
    static constexpr uint64_t cMoveIntervalMs = 30;

    InputControlClientProxy();
    ~InputControlClientProxy() override;

    void controlKeyboardRequest(
        std::string const& user, bool pressed, unsigned int character, unsigned int keysym) override;
    void controlMouseRequest(std::string const& user, MODIFIERS modifiers, hx::Point const& position, int wheel,
        std::string const& creation, std::string const& comment) override;
    void flushStateRequest(std::string const& user) override;
    void onControlKeyboardEvent(
        std::string const& user, bool pressed, unsigned int character, unsigned int keysym) override;
    void onControlMouseEvent(std::string const& user, MODIFIERS modifiers, hx::Point const& position, int wheel,
        MOUSE_SHAPE_NAME shape) override;

    // Whether a mouse request is to be sent; remembers it as the last sent one when it is.
    bool setMouseRequest(MODIFIERS modifiers, hx::Point const& position, int wheel);
    void setClock(Clock clock) { mClock = std::move(clock); }

private:
    MouseAction mLastMouseRequest;
    uint64_t mNextMouseRequestTime = 0;
    Clock mClock;
};

} // namespace service::remote_control
