// The supporter's steps with the login object and the company account: they live beside those
// objects, one layer above the users.
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/LocalWindowsSessionResource.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/SupporterConfig.h"

#include "FullLog.h"
#include "os_abstraction/OS_AbstractionService.h"
#include "presentation/LogText.h"

namespace application::dm {

void Supporter::bindLoginObject()
{
    if (!mRepository)
        return;
    mAuthentication = mRepository->instance<Authentication>();
    if (SmartPtr<LocalWindowsSessionResource> const local = mRepository->instance<LocalWindowsSessionResource>())
        if (local->mResource)
            windowsSessionResource(Identity(local->mResource->getAddr()));
    if (::service::OS_AbstractionService* const os = osApi())
        logonName(os->userName());
}

void Supporter::loginAsTeamAdmin(std::string const& accountName, std::string const& password, Done const& done)
{
    checkThread("Supporter::loginAsTeamAdmin");
    if (!mAuthentication) {
        done(hx::sl_WrongState);
        return;
    }
    hx::delegate::signal<void(hx::ErrorID, Done const&)> result;
    result.connect(this, &Supporter::onLoginResult, ownThread());
    mAuthentication->login_wAccount(accountName, password, [result, done](hx::ErrorID error) { result(error, done); });
}

void Supporter::onLoginResult(hx::ErrorID error, Done const& done)
{
    if (error != hx::NoError) {
        done(error);
        return;
    }
    logonTime(mAuthentication->lastLogon());
    if (mConfig)
        mConfig->changeSignal().disconnect(this);
    mConfig = mRepository->createSupporterConfig(mAuthentication->supporterConfig(), *this);
    if (!mConfig) {
        done(hx::sl_WrongState);
        return;
    }
    mConfig->changeSignal().connect(this, &Supporter::onSupporterConfigChanged);
    onSupporterConfigChanged();
    mAccountName = mConfig->accountName();
    hx::delegate::signal<void(SmartPtr<DomainObject> const&, Done const&)> found;
    found.connect(this, &Supporter::onCompanyAccountFound, ownThread());
    hx::delegate::signal<void(hx::ErrorID, Done const&)> failed;
    failed.connect(this, &Supporter::onCompanyAccountError, ownThread());
    auto const onFound = [found, done](SmartPtr<DomainObject> const& account) { found(account, done); };
    auto const onError = [failed, done](hx::ErrorID accountError) { failed(accountError, done); };
    if (mConfig->isLocalAdmin())
        mRepository->createOrFindCompanyAccountForLocalAdmin(mAuthentication->companyIdentity(), onFound, onError);
    else
        mRepository->createOrFindCompanyAccountForTeamAdmin(
            mAuthentication->companyProperties(), mAuthentication->companyIdentity(), onFound, onError);
}

void Supporter::onCompanyAccountFound(SmartPtr<DomainObject> const& found, Done const& done)
{
    SmartPtr<CompanyAccount> const account = hx::smart_ptr::dynamic_pointer_cast<CompanyAccount>(found);
    if (!account) {
        HX_LOG(LogWarning) << "supporter " << sl::textForLog(getIdentity())
                           << ": the company account found is of another type; not logged in" << std::endl;
        onCompanyAccountError(hx::sl_WrongType, done);
        return;
    }
    account->addAvailableSupporter(SmartPtr<Supporter>(this));
    companyAccountIdentity(CompanyAccountIdentity(account->getIdentity()));
    companyAccountNameIdentity(account->companyAccountNameIdentity());
    done(hx::NoError);
}

void Supporter::onCompanyAccountError(hx::ErrorID error, Done const& done)
{
    companyAccountIdentity(CompanyAccountIdentity());
    done(error);
}

void Supporter::logoff(Done const& done)
{
    checkThread("Supporter::logoff");
    if (!mAuthentication) {
        done(hx::sl_WrongState);
        return;
    }
    hx::delegate::signal<void(SmartPtr<DomainObject> const&, Done const&)> found;
    found.connect(this, &Supporter::onCompanyAccountFoundForLogoff, ownThread());
    hx::delegate::signal<void(hx::ErrorID, Done const&)> failed;
    failed.connect(this, &Supporter::onCompanyAccountErrorForLogoff, ownThread());
    mRepository->findOnServer(
        mCompanyAccountIdentity, [found, done](SmartPtr<DomainObject> const& account) { found(account, done); },
        [failed, done](hx::ErrorID error) { failed(error, done); });
}

void Supporter::onCompanyAccountFoundForLogoff(SmartPtr<DomainObject> const& found, Done const& done)
{
    SmartPtr<CompanyAccount> const account = hx::smart_ptr::dynamic_pointer_cast<CompanyAccount>(found);
    if (!account) {
        HX_LOG(LogWarning) << "supporter " << sl::textForLog(getIdentity())
                           << ": the company account found is of another type; not touched" << std::endl;
        onCompanyAccountErrorForLogoff(hx::sl_WrongType, done);
        return;
    }
    account->removedAvailableSupporter(SmartPtr<Supporter>(this));
    companyAccountIdentity(CompanyAccountIdentity());
    mAuthentication->logoff(done);
}

void Supporter::onCompanyAccountErrorForLogoff(hx::ErrorID, Done const& done)
{
    companyAccountIdentity(CompanyAccountIdentity());
    mAuthentication->logoff(done);
}

} // namespace application::dm
