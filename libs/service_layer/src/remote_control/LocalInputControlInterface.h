// service::remote_control::LocalInputControlInterface: the face through which local code (the
// object-protocol endpoint) steers a shared screen: it sends key and mouse steps as control
// requests to the input-control object's home and hears the home's events on two signals. The
// home, at the sharing peer, decides whose requests take effect; nothing here grants control.
//
// It is not replicated itself: its one remote method is private, a local call by name through
// which a holder of the remote object finds this interface.
//
// Threads: the signals are delegate signals, each slot running on the thread its connection
// names. The getters return references without a lock; the layer below changes them under the
// object's write lock.
#pragma once

#include "ErrorID.h"
#include "delegate/Signal.h"
#include "presentation/IExternizableDecl.h"
#include "remote_control/InputActions.h"

#include <string>

namespace service::remote_control {

class LocalInputControlInterface : public sl::IExternizable {
    SL_REMOTE_REFLECTION(LocalInputControlInterface, sl::IExternizable)

public:
    using KeyboardEvent = hx::delegate::signal1<KeyboardAction const&>;
    using MouseEvent = hx::delegate::signal1<MouseAction const&>;

    LocalInputControlInterface() = default;
    explicit LocalInputControlInterface(std::string const& path);

    // Both emit the subscription-state signal after the base has updated the subscription.
    void onObjectHomeConnected() override;
    void onObjectHomeDisconnected(hx::ErrorID reason) override;

    virtual hx::delegate::signal0<>& getSubscribtionStateChangeEvent() { return mSubscribtionStateChangeEvent; }
    // The last mouse event the object recorded.
    virtual MouseAction const& getMouse() const = 0;
    // The network address of the RPC server the object is attached to, as last read.
    virtual std::string getOwnUserId() const = 0;
    virtual std::string const& getRequestingMouseUser() const = 0;
    virtual std::string const& getRequestingKeyboardUser() const = 0;
    virtual std::string const& getMouseUserEvent() const = 0;
    virtual std::string const& getKeyboardUserEvent() const = 0;
    // Requests under this side's own user id; the synthetic flag does not travel.
    virtual void controlKeyboard(KeyboardAction const& action) = 0;
    virtual void controlMouse(MouseAction const& action) = 0;
    virtual void flushState() = 0;

    // The local call "getLocalInputControlInterface" writes this interface into *out.
    void getLocalInputControlInterface(LocalInputControlInterface** out) { *out = this; }

    KeyboardEvent mKeyboardEvent;
    MouseEvent mMouseEvent;

private:
    hx::delegate::signal0<> mSubscribtionStateChangeEvent;
};

} // namespace service::remote_control
