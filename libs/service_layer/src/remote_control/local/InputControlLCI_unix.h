// service::remote_control::InputControlLCI_unix: the local input control of an X11 desktop. F12
// without modifier keys is grabbed on the root window of the Qt application's display, with the
// CapsLock and NumLock variants, so that it reaches this program whichever window has the focus;
// a Qt native event filter hears the press and emits mHotKeyEvent(false). Nothing else is done:
// injection, flushing and suppression are empty, and the pointer queries answer "unknown".
//
// Made and deleted on the thread of the Qt application's event loop (the main thread), where the
// filter runs (checked in debug builds). Without an xcb display (another Qt platform, no application) the key is not
// grabbed and the signal never fires; the constructor logs that once. The destructor removes the
// filter and releases the grabs, so no event reaches a deleted instance.
#pragma once

#include "remote_control/local/InputControlLCI.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <pthread.h>
#include <vector>

namespace service::remote_control {

class InputControlLCI_unix : public InputControlLCI, public QAbstractNativeEventFilter {
public:
    InputControlLCI_unix();
    ~InputControlLCI_unix() override;

    void serviceNeeded() override { }
    void serviceNotNeeded() override { }
    void injectKeyboard(KeyboardAction const&, SmartPtr<sl::RPC_Server>) override { }
    void flushKeyboardState() override { }
    void injectMouse(MouseAction const&) override { }
    void flushMouseState() override { }
    void setSupressedInputChannels(InputChannelIdentifier) override { }
    InputChannelIdentifier getSupressedInputChannels() const override { return 0; }
    void getMousePos(hx::Point& position, bool& valid) const override;
    MOUSE_SHAPE_NAME getMouseShape() const override { return QX_ARROW; }
    MODIFIERS getMouseModifiers() const override { return rfbNone; }

    bool nativeEventFilter(QByteArray const& eventType, void* message, qintptr* result) override;

private:
    // Grabs or releases F12 with each set of lock modifiers.
    void grab(bool on);

    // 0 while nothing is grabbed.
    uint8_t mKeycode = 0;
    // The making thread, where it must also be deleted.
    pthread_t mOwner;
    uint32_t mRoot = 0;
    std::vector<uint16_t> mLockModifiers;
};

} // namespace service::remote_control
