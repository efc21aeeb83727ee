#include "service/SupporterConfigFactory.h"

#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/SupporterConfig.h"
#include "network/SupporterDescriptionValue.h"
#include "service/DO_Repository.h"

namespace application::service {

SmartPtr<SupporterConfigFactory> SupporterConfigFactory::create(DO_Repository* repository)
{
    return SmartPtr<SupporterConfigFactory>(new SupporterConfigFactory(repository));
}

SupporterConfigFactory::SupporterConfigFactory(DO_Repository* repository)
    : mRepository(repository)
{
}

SupporterConfigFactory::~SupporterConfigFactory()
{
    disconnect_all();
}

SmartPtr<dm::SupporterConfig> SupporterConfigFactory::createSupporterConfig(
    SmartPtr<::service::SupporterDescriptionValue> const& description, dm::Supporter const& supporter)
{
    checkThread("SupporterConfigFactory::createSupporterConfig");
    if (description && description->mRoles != ::service::localAdmin)
        return SmartPtr<dm::SupporterConfig>(new dm::SupporterConfigCloud(description));
    return SmartPtr<dm::SupporterConfig>(new dm::SupporterConfigLocal(*mRepository, supporter.logonPath()));
}

} // namespace application::service
