#include "transport/detection/DetectInternetSettingsInterface.h"

#include "transport/CreatorStacks.h"

namespace sl {

namespace {

CreatorStacks<OsSpecificDetectInternetSettingsInterface>& registry()
{
    static CreatorStacks<OsSpecificDetectInternetSettingsInterface> stacks;
    return stacks;
}

} // namespace

OsSpecificDetectInternetSettingsInterface::~OsSpecificDetectInternetSettingsInterface() = default;

SmartPtr<OsSpecificDetectInternetSettingsInterface> OsSpecificDetectInternetSettingsInterface::createOsSpecificWrapper()
{
    return registry().create(0);
}

void OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(CreateMethod creator)
{
    registry().push(0, creator);
}

void OsSpecificDetectInternetSettingsInterface::popCreateOsSpecificWrapperMethod()
{
    registry().pop(0);
}

} // namespace sl
