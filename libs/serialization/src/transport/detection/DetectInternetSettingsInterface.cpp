#include "transport/detection/DetectInternetSettingsInterface.h"

#include "transport/CreatorStacks.h"

namespace sl {

OsSpecificDetectInternetSettingsInterface::~OsSpecificDetectInternetSettingsInterface() = default;

SmartPtr<OsSpecificDetectInternetSettingsInterface> OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper()
{
    return CreatorStacks<OsSpecificDetectInternetSettingsInterface>::instance().create(0);
}

void OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(CreateMethod creator)
{
    CreatorStacks<OsSpecificDetectInternetSettingsInterface>::instance().push(0, creator);
}

void OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod()
{
    CreatorStacks<OsSpecificDetectInternetSettingsInterface>::instance().pop(0);
}

} // namespace sl
