/*
 * Takes a snapshot of the virtual display and the desktop name at construction, then answers later
 * queries from those stored members.
 */
#include "applicationsharing/SingleWindow.h"

#include "applicationsharing/DisplayDescription.h"
#include "threading/UserToken.h"

#include <unistd.h>

namespace service {

SingleWindow::SingleWindow()
    : SingleWindow(1, DEFAULT)
{
}

SingleWindow::SingleWindow(unsigned int handle, TopLevelWindowInfoType type)
    : mOwningProcess(uint64_t(getpid()))
    , mHandle(handle)
    , mWindowType(type)
{
    DisplayDescription::getSingleton()->GetVirtualDisplayRgn(mWindowRegion);
    // Derived once, after the region is filled; a later SetWindowRegion leaves this box as it was.
    mDisplayArea = mWindowRegion.GetRgnBox();
    hx::UserDesktop::GetCurrentDesktopName(mDesktopName);
}

hx::Point const& SingleWindow::GetWindowRegionOffset() const
{
    static hx::Point const origin;
    return origin;
}

bool SingleWindow::isValid() const
{
    return mHandle != 0 && mHandle != 0xFFFFFFFFu && mHandle != 0xFFFFFFFEu;
}

} // namespace service
