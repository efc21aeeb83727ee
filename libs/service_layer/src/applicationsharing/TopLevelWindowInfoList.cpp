#include "applicationsharing/TopLevelWindowInfoList.h"

#include "applicationsharing/SingleWindow.h"

#include <mutex>
#include <ostream>

namespace service {

using ListSingleton = hx::ISingleton<OnlyOneWindowTLWIL>;

std::ostream& TopLevelWindowInfoList::operator<<(std::ostream& out) const
{
    std::list<unsigned int> handles;
    GetWindowList(handles);
    for (unsigned int handle : handles)
        if (SmartPtr<TopLevelWindowInfo> const window = GetWindow(handle))
            out << window->toStringShort() << "\n";
    return out;
}

std::ostream& operator<<(std::ostream& out, TopLevelWindowInfoList const& list)
{
    return list.operator<<(out);
}

TopLevelWindowInfoList* TopLevelWindowInfoList::GetDynamicSingleton()
{
    return ListSingleton::getSingleton();
}

void TopLevelWindowInfoList::Delete()
{
    // Held across the destruction (the lock is recursive), so no GetDynamicSingleton meanwhile hands
    // out the list being destroyed; the list ends no thread that could ask for it.
    std::lock_guard lock(ListSingleton::gSingletonLock());
    ListSingleton::releaseSingleton();
}

OnlyOneWindowTLWIL::OnlyOneWindowTLWIL()
    : mWindow(new SingleWindow())
{
}

void OnlyOneWindowTLWIL::GetWindowList(std::list<unsigned int>& handles) const
{
    handles = mHandles;
}

SmartPtr<TopLevelWindowInfo> OnlyOneWindowTLWIL::GetWindow(unsigned int handle) const
{
    return handle == 1 ? mWindow : SmartPtr<TopLevelWindowInfo>();
}

TopLevelWindowInfoList::WindowEvent& OnlyOneWindowTLWIL::getWindowEvent()
{
    static WindowEvent gEvent;
    return gEvent;
}

} // namespace service
