#include "remote_control/InputControlRMI.h"

#include "Reflection.h"
#include "presentation/RPC_Server.h"

namespace service::remote_control {

hx::EnumNameMap const* const InputControlRMI::cMouseShapeNames = &MOUSE_SHAPE_NAME2String;
hx::EnumNameMap const* const InputControlRMI::cModifiers = &MODIFIERS2String;
hx::EnumNameMap const* const InputControlRMI::cX11ToSymbolName = &X11ToString;

namespace {

// One named integer constant per table entry, in ascending value order (the map's order).
void addConstants(sl::TypeInfo* type, hx::EnumNameMap const& names)
{
    for (auto const& [value, name] : names)
        type->AddEnumProperty(std::to_string(value), name, nullptr);
}

// A property inside the last mouse action: the replicated part of that member.
template <class M>
void addMouseProperty(sl::TypeInfo* type, char const* name, uint64_t actionOffset, M MouseAction::*member)
{
    type->CreateAndAddPropertyInfo(
        name, sl::RpcProperty<M>::getStaticTypeInfo(), actionOffset + sl::reflection::memberOffset(member), nullptr);
}

} // namespace

void InputControlRMI::reflectionSetup(sl::TypeInfo* type)
{
    // Abstract: the registration gave it no factory; creation by name finds one that makes nothing.
    type->mCreateFunction = &CreateClass_;
    type->SetAnnotation(sl::TypeInfo::cDeclarationPath, "libs/service_layer/src/remote_control/InputControlRMI");
    type->SetAnnotation(sl::TypeInfo::cDeclarationLine, "131");
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_INTERFACE);
    SL_METHOD(type, InputControlRMI, controlKeyboardRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, InputControlRMI, controlMouseRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, InputControlRMI, flushStateRequest, sl::HOME_CHANNEL);
    SL_METHOD(type, InputControlRMI, onControlMouseEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, InputControlRMI, onControlKeyboardEvent, sl::ALL_SUBSCRIBERS);
    SL_METHOD(type, InputControlRMI, getRecordingStreamSourceLCI, sl::PRIVATE);
    uint64_t const action = sl::reflection::memberOffset(&InputControlRMI::mLastMouseAction);
    addMouseProperty(type, "mLastMouseAction_mPos", action, &MouseAction::mPos);
    addMouseProperty(type, "mLastMouseAction_mShape", action, &MouseAction::mShape);
    addMouseProperty(type, "mLastMouseAction_mModifiers", action, &MouseAction::mModifiers);
    SL_STATIC_PROPERTY(type, InputControlRMI, cMouseShapeNames);
    addConstants(type, MOUSE_SHAPE_NAME2String);
    SL_STATIC_PROPERTY(type, InputControlRMI, cModifiers);
    addConstants(type, MODIFIERS2String);
    SL_STATIC_PROPERTY(type, InputControlRMI, cX11ToSymbolName);
    addConstants(type, X11ToString);
}

InputControlRMI::InputControlRMI() = default;

InputControlRMI::InputControlRMI(std::string const& path)
    : RecordingStreamSourceBase(path)
{
}

std::string InputControlRMI::getOwnUserId() const
{
    hx::threading::ScopedWriteLock lock(this);
    if (SmartPtr<sl::RPC_Server> const server = getRpcServer())
        mOwnUserId = server->getNetworkAddress();
    return mOwnUserId;
}

void InputControlRMI::controlKeyboard(KeyboardAction const& action)
{
    controlKeyboardRequest(getOwnUserId(), action.mPressed, action.mUnicode, action.mX11);
}

void InputControlRMI::controlMouse(MouseAction const& action)
{
    controlMouseRequest(getOwnUserId(), action.mModifiers, action.mPos, action.mWheel,
        action.getCreationTime().ToISO8601_w_MS(true), action.getComment());
}

void InputControlRMI::flushState()
{
    flushStateRequest(getOwnUserId());
}

void InputControlRMI::setRequestingUser(std::string& role, std::string const& user)
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const replaced = role;
    role = user;
    mRequestingUserChannels[user] = sl::SerializationContext::PeekCurrentChannel();
    forgetUnlessHolding(replaced);
}

void InputControlRMI::forgetUnlessHolding(std::string const& user)
{
    if (user != mRequestingMouseUser && user != mRequestingKeyboardUser)
        mRequestingUserChannels.erase(user);
}

std::map<std::string, int> InputControlRMI::requestingUserChannels() const
{
    hx::threading::ScopedReadLock lock(this);
    return mRequestingUserChannels;
}

void InputControlRMI::setRequestingMouseUser(std::string const& user)
{
    setRequestingUser(mRequestingMouseUser, user);
}

void InputControlRMI::setRequestingKeyboardUser(std::string const& user)
{
    setRequestingUser(mRequestingKeyboardUser, user);
}

void InputControlRMI::resetRequestingMouseUser()
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const replaced = mRequestingMouseUser;
    mRequestingMouseUser.clear();
    forgetUnlessHolding(replaced);
}

void InputControlRMI::resetRequestingKeyboardUser()
{
    hx::threading::ScopedWriteLock lock(this);
    std::string const replaced = mRequestingKeyboardUser;
    mRequestingKeyboardUser.clear();
    forgetUnlessHolding(replaced);
}

void InputControlRMI::resetRequestingUser(std::string const& user)
{
    hx::threading::ScopedWriteLock lock(this);
    if (mRequestingMouseUser == user)
        mRequestingMouseUser.clear();
    if (mRequestingKeyboardUser == user)
        mRequestingKeyboardUser.clear();
    mRequestingUserChannels.erase(user);
}

void InputControlRMI::setMouseEvent(std::string const& user, MouseAction const& action)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        mLastMouseAction = action;
        mMouseEventUser = user;
    }
    mMouseEvent(action);
}

void InputControlRMI::setKeyboardEvent(std::string const& user, KeyboardAction const& action)
{
    {
        hx::threading::ScopedWriteLock lock(this);
        mKeyboardEventUser = user;
    }
    mKeyboardEvent(action);
}

void InputControlRMI::onSubscriberDisconnected(int channel, hx::ErrorID)
{
    std::string mouseUser;
    std::string keyboardUser;
    bool mouseLost = false;
    bool keyboardLost = false;
    {
        hx::threading::ScopedWriteLock lock(this);
        auto const lostOn = [&](std::string const& user) {
            auto const found = mRequestingUserChannels.find(user);
            return found != mRequestingUserChannels.end() && found->second == channel;
        };
        mouseLost = lostOn(mRequestingMouseUser);
        keyboardLost = lostOn(mRequestingKeyboardUser);
        mouseUser = mRequestingMouseUser;
        keyboardUser = mRequestingKeyboardUser;
    }
    // Outside the lock: the requests go out as calls.
    if (mouseLost)
        flushStateRequest(mouseUser);
    if (keyboardLost)
        flushStateRequest(keyboardUser);
}

} // namespace service::remote_control
