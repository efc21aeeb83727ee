// service::remote_control::InputControlLCI: the process-wide interface to this computer's own
// keyboard and mouse. Of its operations only two are used: the hot-key signal, which carries
// false when the local person presses F12, the emergency stop of a remote access, and the
// suppression of local input channels. On this platform the supporter steers the machine through
// the VNC server child, so injection, flushing, suppression and the pointer queries do nothing and
// report nothing: suppression reports 0 whatever was asked, so that no caller can claim it worked.
//
// One instance, made by getSingleton() on first use while the service layer is initialised and
// deleted by the layer's first shutdown notice; getSingleton() answers none before and after.
// getSingleton may run on any thread (gCreateLock is recursive); the platform's constructor and
// destructor run on the thread of the Qt application's event loop, where the hot key is heard.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Signal.h"
#include "delegate/SmartPtr.h"
#include "manager.h"
#include "remote_control/InputActions.h"

#include <atomic>
#include <cstdint>

namespace sl {
class RPC_Server;
} // namespace sl

namespace service::remote_control {

// Local input channels as bits: 1 the keyboard, 2 the mouse; callers pass 3 (both) or 0 (none).
using InputChannelIdentifier = uint32_t;

class InputControlLCI : public hx::delegate::CallBack {
public:
    using HotKeyEvent = hx::delegate::signal1<bool>;

    ~InputControlLCI() override;
    InputControlLCI(InputControlLCI const&) = delete;
    InputControlLCI& operator=(InputControlLCI const&) = delete;

    virtual void serviceNeeded() = 0;
    virtual void serviceNotNeeded() = 0;
    virtual void injectKeyboard(KeyboardAction const& action, SmartPtr<sl::RPC_Server> server) = 0;
    virtual void flushKeyboardState() = 0;
    virtual void injectMouse(MouseAction const& action) = 0;
    virtual void flushMouseState() = 0;
    virtual void setSupressedInputChannels(InputChannelIdentifier channels) = 0;
    virtual InputChannelIdentifier getSupressedInputChannels() const = 0;
    // Where the local pointer is; `valid` false when that is not known.
    virtual void getMousePos(hx::Point& position, bool& valid) const = 0;
    virtual MOUSE_SHAPE_NAME getMouseShape() const = 0;
    virtual MODIFIERS getMouseModifiers() const = 0;

    // The instance, made on first use while the service layer is initialised; none otherwise.
    static InputControlLCI* getSingleton();
    // The platform's instance: one that hears F12 on the X display of the Qt application.
    static InputControlLCI* create();
    static int32_t getNumberInstances() { return mInstances.load(); }

    // Slot of the service layer's lifetime signal: the release's beginning deletes the instance.
    void onShutdown(LAYER_LIFETIME lifetime);

    // Emitted with false for each press of the hot key.
    HotKeyEvent mHotKeyEvent;

protected:
    InputControlLCI();

private:
    static std::atomic<int32_t> mInstances;
};

} // namespace service::remote_control
