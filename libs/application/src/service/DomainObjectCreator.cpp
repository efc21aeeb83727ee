#include "service/DomainObjectCreator.h"

namespace application::service {

DomainObjectCreator::~DomainObjectCreator() = default;

void DomainObjectCreator::registerType(SmartPtr<CreatorBase> const& creator)
{
    checkThread("DomainObjectCreator::registerType");
    mCreators[creator->getType()] = creator;
}

SmartPtr<dm::DomainObject> DomainObjectCreator::create(std::string const& typeName)
{
    checkThread("DomainObjectCreator::create");
    auto const found = mCreators.find(typeName);
    return found == mCreators.end() ? SmartPtr<dm::DomainObject>() : found->second->create();
}

std::string DomainObjectCreator::versionOf(std::string const& typeName) const
{
    checkThread("DomainObjectCreator::versionOf");
    auto const found = mCreators.find(typeName);
    return found == mCreators.end() ? std::string() : found->second->getVersion();
}

} // namespace application::service
