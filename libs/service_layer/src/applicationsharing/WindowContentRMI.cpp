/*
 * Registers the content base's reflection data, marks the ends of its lifetime, and gives the
 * region and delta hooks bodies that leave their arguments untouched.
 */
#include "applicationsharing/WindowContentRMI.h"

#include "Reflection.h"

namespace service {

void WindowContentRMI::reflectionSetup(sl::TypeInfo* type)
{
    uint64_t const inherited = type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT);
    // All ones would swallow a flag OR-ed into it, so that value counts as no flags: ~0 yields
    // just IS_INTERFACE, while other inherited bits stay set beside it.
    type->SetCustomTrait(
        sl::ISerializable::C_BEHAVIOUR_TRAIT, (inherited == ~uint64_t(0) ? 0 : inherited) | sl::IS_INTERFACE);
    // Local only: the argument cannot travel, so a peer must never be able to call it.
    SL_METHOD(type, WindowContentRMI, getRecordingStreamSourceLCI, sl::PRIVATE);
    SL_PROPERTY(type, WindowContentRMI, mDebugName);
}

WindowContentRMI::WindowContentRMI()
{
    addLifeCycleMark(cConstructedMark);
}

WindowContentRMI::~WindowContentRMI()
{
    // Set before disconnecting, so the state already shows shutdown while connections are dropped.
    addLifeCycleMark(cShutDownMark);
    disconnect_all();
}

// Leaves the covered region as it came, so this content hides nothing beneath it.
void WindowContentRMI::UpdatePaintingRegion(hx::Point const&, hx::Region const&, hx::Region&, hx::Region const&,
    unsigned int, applicationsharing::ColorFilterUrpAdapter const&, bool)
{
}

void WindowContentRMI::UpdateRecordingRegion(hx::Point const&, hx::Region const&, hx::Region&, hx::Region const&,
    unsigned int, applicationsharing::ColorFilterUrpAdapter const&, bool)
{
}

void WindowContentRMI::UpdateServerRegion(hx::Point const&, hx::Region const&, hx::Rectlist&, hx::Region const&,
    unsigned int, applicationsharing::ColorFilterUrpAdapter const&, bool)
{
}

bool WindowContentRMI::BroadcastDelta(hx::StatBitArray const&, hx::StatBitArray const*, hx::StatBitArray const&)
{
    return false;
}

} // namespace service
