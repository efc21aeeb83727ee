#include "domainmodel/LocalWindowsSessionResource.h"

#include "domainmodel/DO_Shortcuts.h"

namespace application::dm {

void LocalWindowsSessionResource::onCreationDone()
{
    checkThread("LocalWindowsSessionResource::onCreationDone");
    DomainObjectTraits::onCreationDone();
    mResource = repository()->newDistributed<WindowsSessionResource>();
}

} // namespace application::dm
