/*
 * Forwards display queries to the platform object, which holds the list, its lock and the change
 * event.
 */
#include "applicationsharing/DisplayDescription.h"

#include "applicationsharing/unix/DisplayDescriptionImpl.h"

#include <mutex>

namespace service {

DisplayDescription::DisplayDescription()
    : mImpl(std::make_unique<DisplayDescriptionImpl>())
{
}

// Defined here because unique_ptr needs the complete DisplayDescriptionImpl to delete it.
DisplayDescription::~DisplayDescription() = default;

hx::Rect DisplayDescription::GetDisplayRect(unsigned int i) const
{
    // One lock spans the bounds test and the copy, so the list cannot shrink between them.
    std::lock_guard lock(*mImpl);
    return i < mImpl->displays().size() ? mImpl->displays()[i] : hx::Rect();
}

hx::Rect DisplayDescription::GetMainDisplay() const
{
    return GetDisplayRect(0);
}

unsigned int DisplayDescription::GetNumberDisplays() const
{
    std::lock_guard lock(*mImpl);
    // The count may be outdated once returned; GetDisplayRect then answers an index past the end
    // with the empty rectangle.
    return unsigned(mImpl->displays().size());
}

void DisplayDescription::GetVirtualDisplayRgn(hx::Region& rgn) const
{
    mImpl->GetVirtualDisplayRgn(rgn);
}

hx::Rect DisplayDescription::GetVirtualMonitor() const
{
    return mImpl->GetVirtualMonitor();
}

hx::delegate::signal0<void>& DisplayDescription::GetMonitorSettingsChangedEvent()
{
    return mImpl->mMonitorSettingsChangedEvent;
}

std::ostream& operator<<(std::ostream& out, DisplayDescription const& description)
{
    return out << *description.mImpl;
}

} // namespace service
