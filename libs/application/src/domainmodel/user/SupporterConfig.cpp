#include "domainmodel/user/SupporterConfig.h"

#include "domainmodel/Configuration.h"
#include "domainmodel/DO_Shortcuts.h"

#include "network/SupporterDescriptionValue.h"
#include "threading/ThreadObj.h"

namespace application::dm {

SupporterConfig::~SupporterConfig()
{
    disconnect_all();
}

SupporterConfigCloud::SupporterConfigCloud(SmartPtr<::service::SupporterDescriptionValue> const& description)
    : mDescription(description)
{
}

SupporterConfigCloud::~SupporterConfigCloud() = default;

std::string SupporterConfigCloud::email() const
{
    return mDescription ? mDescription->mEmail : std::string();
}

std::string SupporterConfigCloud::name() const
{
    return mDescription ? mDescription->mName : std::string();
}

std::string SupporterConfigCloud::phone() const
{
    return mDescription ? mDescription->mPhone : std::string();
}

int32_t SupporterConfigCloud::authRole() const
{
    return mDescription ? mDescription->mRoles : 0;
}

SupporterConfigLocal::SupporterConfigLocal(DO_Shortcuts& repository, std::string const& accountName)
    : mRepository(repository)
    , mAccountName(accountName)
{
    SmartPtr<Configuration> const settings = config();
    if (!settings)
        return;
    hx::threading::ThreadObj* const home = getThreadObj();
    settings->changeSignal().connect(this, &SupporterConfigLocal::onConfigurationChanged,
        home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>());
    settings->notifyChange();
}

SupporterConfigLocal::~SupporterConfigLocal()
{
    disconnect_all();
}

SmartPtr<Configuration> SupporterConfigLocal::config() const
{
    return mRepository.instance<Configuration>();
}

std::string SupporterConfigLocal::email() const
{
    SmartPtr<Configuration> const settings = config();
    return settings ? settings->getSupporterEmail() : std::string();
}

std::string SupporterConfigLocal::name() const
{
    SmartPtr<Configuration> const settings = config();
    return settings ? settings->getUserAlias() : std::string();
}

std::string SupporterConfigLocal::phone() const
{
    SmartPtr<Configuration> const settings = config();
    return settings ? settings->getSupporterPhoneNumber() : std::string();
}

void SupporterConfigLocal::email(std::string const& value) const
{
    checkThread("SupporterConfigLocal::email");
    if (SmartPtr<Configuration> const settings = config())
        settings->setSupporterEmail(value);
}

void SupporterConfigLocal::name(std::string const& value) const
{
    checkThread("SupporterConfigLocal::name");
    if (SmartPtr<Configuration> const settings = config())
        settings->setUserAlias(value);
}

void SupporterConfigLocal::phone(std::string const& value) const
{
    checkThread("SupporterConfigLocal::phone");
    if (SmartPtr<Configuration> const settings = config())
        settings->setSupporterPhoneNumber(value);
}

int32_t SupporterConfigLocal::authRole() const
{
    return ::service::localAdmin;
}

void SupporterConfigLocal::onConfigurationChanged()
{
    notifyChange();
}

} // namespace application::dm
