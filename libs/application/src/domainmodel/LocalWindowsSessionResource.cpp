#include "domainmodel/LocalWindowsSessionResource.h"

#include "service/DO_Repository.h"

namespace application::dm {

void LocalWindowsSessionResource::onCreationDone()
{
    DomainObjectTraits::onCreationDone();
    mResource = repository()->createDistributed<WindowsSessionResource>();
}

} // namespace application::dm
