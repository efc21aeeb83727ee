#include "applicationsharing/TopLevelWindowInfoList.h"

#include <mutex>

namespace service {

using ListSingleton = hx::ISingleton<OnlyOneWindowTLWIL>;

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

} // namespace service
