#include "remote_control/local/InputControlLCI_unix.h"

#include "FullLog.h"
#include "threading/ThreadCheck.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace service::remote_control {

namespace {

QNativeInterface::QX11Application* x11Application()
{
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// The modifier bit NumLock sets on this display; Mod2 where the map does not say.
uint16_t numLockMask(Display* display)
{
    uint16_t mask = Mod2Mask;
    KeyCode const numLock = XKeysymToKeycode(display, XK_Num_Lock);
    if (XModifierKeymap* map = XGetModifierMapping(display)) {
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int key = 0; key < map->max_keypermod; ++key)
                if (numLock != 0 && map->modifiermap[modifier * map->max_keypermod + key] == numLock)
                    mask = uint16_t(1u << modifier);
        XFreeModifiermap(map);
    }
    return mask;
}

} // namespace

InputControlLCI_unix::InputControlLCI_unix()
    : mOwner(pthread_self())
{
    [[maybe_unused]] QCoreApplication const* const application = QCoreApplication::instance();
    HX_CHECK_THREAD(!application || application->thread() == QThread::currentThread(), mOwner, "InputControlLCI_unix");
    QNativeInterface::QX11Application* x11 = x11Application();
    if (!x11) {
        HX_LOG(LogWarning) << "no X11 display: the F12 emergency-stop key is not available" << std::endl;
        return;
    }
    Display* display = x11->display();
    mKeycode = XKeysymToKeycode(display, XK_F12);
    mRoot = uint32_t(DefaultRootWindow(display));
    uint16_t const numLock = numLockMask(display);
    // A lock key that is on adds its bit to the state: each combination is a grab of its own.
    mLockModifiers = { 0, LockMask, numLock, uint16_t(LockMask | numLock) };
    qGuiApp->installNativeEventFilter(this);
    grab(true);
}

InputControlLCI_unix::~InputControlLCI_unix()
{
    HX_CHECK_THREAD(pthread_equal(mOwner, pthread_self()) != 0, mOwner, "~InputControlLCI_unix");
    disconnect_all();
    if (mKeycode == 0)
        return;
    qGuiApp->removeNativeEventFilter(this);
    grab(false);
}

void InputControlLCI_unix::grab(bool on)
{
    QNativeInterface::QX11Application* x11 = x11Application();
    if (!x11)
        return;
    xcb_connection_t* connection = x11->connection();
    for (uint16_t modifiers : mLockModifiers) {
        xcb_void_cookie_t const cookie = on
            ? xcb_grab_key_checked(connection, 1, mRoot, modifiers, mKeycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
            : xcb_ungrab_key_checked(connection, mKeycode, mRoot, modifiers);
        // Another client holding the key makes the grab fail: F12 then does not stop anything.
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            if (on)
                HX_LOG(LogError) << "the F12 emergency-stop key could not be grabbed (X error "
                                 << int(error->error_code) << ", modifiers " << modifiers << ")" << std::endl;
            std::free(error);
        }
    }
}

void InputControlLCI_unix::getMousePos(hx::Point& position, bool& valid) const
{
    position = hx::Point {};
    valid = false;
}

bool InputControlLCI_unix::nativeEventFilter(QByteArray const& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto const* event = static_cast<xcb_generic_event_t const*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto const* key = reinterpret_cast<xcb_key_press_event_t const*>(event);
    // Only our grab delivers the key to the root window; F12 typed into one of our windows is not
    // the hot key.
    if (key->detail != mKeycode || key->event != mRoot)
        return false;
    mHotKeyEvent(false);
    return true;
}

} // namespace service::remote_control
