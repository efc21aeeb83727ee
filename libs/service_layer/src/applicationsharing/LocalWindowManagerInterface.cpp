#include "applicationsharing/LocalWindowManagerInterface.h"

#include "Reflection.h"

namespace service {

bool LocalWindowManagerInterface::gShowingUpdates = false;

void LocalWindowManagerInterface::reflectionSetup(sl::TypeInfo* type)
{
    // Abstract: the registration gave it no factory; creation by name finds one that makes nothing.
    type->mCreateFunction = &CreateClass_;
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_SYSTEM);
    SL_METHOD(type, LocalWindowManagerInterface, getLocalWindowManagerInterface, sl::PRIVATE);
}

LocalWindowManagerInterface::LocalWindowManagerInterface() = default;

LocalWindowManagerInterface::~LocalWindowManagerInterface() = default;

void LocalWindowManagerInterface::onObjectHomeConnected()
{
    sl::IExternizable::onObjectHomeConnected();
    mSubscribtionStateChangeEvent();
}

void LocalWindowManagerInterface::onObjectHomeDisconnected(hx::ErrorID reason)
{
    sl::IExternizable::onObjectHomeDisconnected(reason);
    mSubscribtionStateChangeEvent();
}

LocalWindowManagerInterface::ReplaceBitmapEvent& LocalWindowManagerInterface::GetReplaceBitmapEvent()
{
    static ReplaceBitmapEvent event;
    return event;
}

LocalWindowManagerInterface::InvalidRegionEvent& LocalWindowManagerInterface::GetInvalidRegionEvent()
{
    static InvalidRegionEvent event;
    return event;
}

hx::delegate::signal0<>& LocalWindowManagerInterface::getChangedViewEvent()
{
    static hx::delegate::signal0<> event;
    return event;
}

hx::Region const& LocalWindowManagerInterface::getVisibleMonitorRegion() const
{
    static hx::Region const empty;
    return empty;
}

std::vector<hx::Rect> const& LocalWindowManagerInterface::getMonitorList() const
{
    static std::vector<hx::Rect> const empty;
    return empty;
}

} // namespace service
