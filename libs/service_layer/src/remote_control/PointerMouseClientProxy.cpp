#include "remote_control/PointerMouseClientProxy.h"

#include "Reflection.h"
#include "time/Time.h"

namespace service::remote_control {

void PointerMouseClientProxy::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(
        sl::TypeInfo::cDeclarationPath, "libs/service_layer/src/remote_control/PointerMouseClientProxy");
    type->SetAnnotation(sl::TypeInfo::cDeclarationLine, "32");
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::BehaviourTraitsConstants(sl::IS_PROXY | sl::IS_CLIENT));
}

PointerMouseClientProxy::PointerMouseClientProxy()
    : mClock([] { return hx::time::time_ms(); })
{
}

PointerMouseClientProxy::~PointerMouseClientProxy()
{
    disconnect_all();
}

void PointerMouseClientProxy::pointerMouseRequest(std::string const& user, MODIFIERS modifiers,
    hx::Point const& position, std::string const& creation, std::string const& comment)
{
    if (setPointerRequest(modifiers, position))
        remoteInvoke(
            sl::AddressLabel(), &PointerMouseRMI::pointerMouseRequest, user, modifiers, position, creation, comment);
}

bool PointerMouseClientProxy::setPointerRequest(MODIFIERS modifiers, hx::Point const& position)
{
    uint64_t const now = mClock();
    bool const sameModifiers = modifiers == mLastPointerRequest.mModifiers;
    if (now < mNextPointerRequestTime && sameModifiers)
        return false;
    if (position == mLastPointerRequest.mPos && sameModifiers)
        return false;
    mNextPointerRequestTime = now + cMoveIntervalMs;
    mLastPointerRequest = MouseAction(modifiers, position, 0);
    return true;
}

} // namespace service::remote_control
