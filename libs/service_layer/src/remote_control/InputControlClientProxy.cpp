#include "remote_control/InputControlClientProxy.h"

#include "Reflection.h"
#include "time/Time.h"

namespace service::remote_control {

void InputControlClientProxy::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(
        sl::TypeInfo::cDeclarationPath, "libs/service_layer/src/remote_control/InputControlClientProxy");
    type->SetAnnotation(sl::TypeInfo::cDeclarationLine, "32");
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::BehaviourTraitsConstants(sl::IS_PROXY | sl::IS_CLIENT));
}

InputControlClientProxy::InputControlClientProxy()
    : mClock([] { return hx::time::time_ms(); })
{
}

InputControlClientProxy::~InputControlClientProxy()
{
    disconnect_all();
}

void InputControlClientProxy::controlKeyboardRequest(
    std::string const& user, bool pressed, unsigned int character, unsigned int keysym)
{
    setRequestingKeyboardUser(user);
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::controlKeyboardRequest, user, pressed, character, keysym);
}

void InputControlClientProxy::controlMouseRequest(std::string const& user, MODIFIERS modifiers,
    hx::Point const& position, int wheel, std::string const& creation, std::string const& comment)
{
    // Recorded before the throttle: a dropped request still names who asks for the mouse.
    setRequestingMouseUser(user);
    if (setMouseRequest(modifiers, position, wheel))
        remoteInvoke(sl::AddressLabel(), &InputControlRMI::controlMouseRequest, user, modifiers, position, wheel,
            creation, comment);
}

void InputControlClientProxy::flushStateRequest(std::string const& user)
{
    // A copy: the caller may pass a field that the reset empties.
    std::string const copy = user;
    resetRequestingUser(copy);
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::flushStateRequest, copy);
}

void InputControlClientProxy::onControlKeyboardEvent(
    std::string const& user, bool pressed, unsigned int character, unsigned int keysym)
{
    setKeyboardEvent(user, KeyboardAction(keysym, character, pressed, false));
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::onControlKeyboardEvent, user, pressed, character, keysym);
}

void InputControlClientProxy::onControlMouseEvent(
    std::string const& user, MODIFIERS modifiers, hx::Point const& position, int wheel, MOUSE_SHAPE_NAME shape)
{
    {
        hx::threading::ScopedReadLock lock(this);
        if (wheel == 0 && position == mLastMouseAction.mPos && shape == mLastMouseAction.mShape
            && modifiers == mLastMouseAction.mModifiers)
            return;
    }
    // An event naming this side reports its own control.
    bool const synthetic = user == getOwnUserId();
    setMouseEvent(user, MouseAction(modifiers, position, wheel, shape, synthetic));
    remoteInvoke(sl::AddressLabel(), &InputControlRMI::onControlMouseEvent, user, modifiers, position, wheel, shape);
}

bool InputControlClientProxy::setMouseRequest(MODIFIERS modifiers, hx::Point const& position, int wheel)
{
    uint64_t const now = mClock();
    bool const sameModifiers = modifiers == mLastMouseRequest.mModifiers;
    if (now < mNextMouseRequestTime && sameModifiers && wheel == 0)
        return false;
    if (position == mLastMouseRequest.mPos && sameModifiers && wheel == 0)
        return false;
    mNextMouseRequestTime = now + cMoveIntervalMs;
    mLastMouseRequest = MouseAction(modifiers, position, wheel);
    return true;
}

} // namespace service::remote_control
