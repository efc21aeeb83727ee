#include "domainmodel/authentication/AuthenticationImpl.h"

#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

namespace application::dm {

namespace {

// A registry without the authentication service has no connection to send through: the failure
// comes later, as the service's own would.
void failWithoutService(std::function<void(hx::ErrorID)> const& onFailure)
{
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        new hx::delegate::FunctionTask([onFailure] { onFailure(hx::sl_NotConnectedToServer); })));
}

} // namespace

AuthenticationImpl::AuthenticationImpl()
    : mCompanyProperties(new ::service::CompanyProperties())
{
}

AuthenticationImpl::~AuthenticationImpl()
{
    disconnect_all();
}

void AuthenticationImpl::onCreationDone()
{
    DomainObjectTraits::onCreationDone();
    if (mServices)
        mAuthService = mServices->instance<::service::AuthService>();
    if (!mAuthService)
        return;
    mAuthService->changeSignal().connect(
        this, &AuthenticationImpl::notifyChange, hx::SingleThreadPolicy::getThreadObj()->getInfo());
    mAuthService->notifyChange();
}

void AuthenticationImpl::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

void AuthenticationImpl::login_wAccount(
    std::string const& loginName, std::string const& password, Callback const& callback)
{
    checkThread("AuthenticationImpl::login_wAccount");
    auto const home = hx::SingleThreadPolicy::getThreadObj()->getInfo();
    auto succeeded = hx::delegate::bind(this, &AuthenticationImpl::onLoginViaCredentialsSuccess, home);
    auto failed = hx::delegate::bind(this, &AuthenticationImpl::onFailure, home);
    auto onLogin
        = [succeeded, callback](std::string const& company, SmartPtr<::service::CompanyProperties> const& properties,
              SmartPtr<::service::SupporterDescriptionValue> const& supporter) {
              succeeded(company, properties, supporter, callback);
          };
    auto onFailure = [failed, callback](hx::ErrorID error) { failed(error, callback); };
    if (mAuthService)
        mAuthService->loginViaUserCredentials(loginName, password, onLogin, onFailure);
    else
        failWithoutService(onFailure);
}

void AuthenticationImpl::logoff(Callback const& callback)
{
    checkThread("AuthenticationImpl::logoff");
    auto const home = hx::SingleThreadPolicy::getThreadObj()->getInfo();
    auto succeeded = hx::delegate::bind(this, &AuthenticationImpl::onLogOffSuccess, home);
    auto failed = hx::delegate::bind(this, &AuthenticationImpl::onFailure, home);
    auto onDone = [succeeded, callback] { succeeded(callback); };
    auto onFailure = [failed, callback](hx::ErrorID error) { failed(error, callback); };
    if (mAuthService)
        mAuthService->logoff(onDone, onFailure);
    else
        failWithoutService(onFailure);
}

bool AuthenticationImpl::isWorking() const
{
    return mAuthService && mAuthService->isWorking();
}

void AuthenticationImpl::setLoggedInOff(bool loggedIn)
{
    if (loggedIn == mLoggedIn)
        return;
    mLoggedIn = loggedIn;
    notifyChange();
}

void AuthenticationImpl::companyProperties(SmartPtr<::service::CompanyProperties> const& properties)
{
    if (properties.get() == mCompanyProperties.get())
        return;
    mCompanyProperties = properties;
    notifyChange();
}

void AuthenticationImpl::companyIdentity(CompanyAccountIdentity const& identity)
{
    if (identity == mCompanyIdentity)
        return;
    mCompanyIdentity = identity;
    notifyChange();
}

void AuthenticationImpl::supporterConfig(SmartPtr<::service::SupporterDescriptionValue> const& supporter)
{
    if (supporter.get() == mSupporterConfig.get())
        return;
    mSupporterConfig = supporter;
    notifyChange();
}

void AuthenticationImpl::updateLastLogon()
{
    SmartPtr<::service::RpcService> const rpc = mServices ? mServices->instance<::service::RpcService>() : nullptr;
    mLastLogon = rpc ? DateTime(rpc->currentServerTime()) : DateTime::Current();
}

void AuthenticationImpl::onLoginViaCredentialsSuccess(std::string const& company,
    SmartPtr<::service::CompanyProperties> const& properties,
    SmartPtr<::service::SupporterDescriptionValue> const& supporter, Callback const& callback)
{
    setLoggedInOff(true);
    companyProperties(properties);
    companyIdentity(CompanyAccountIdentity(company));
    supporterConfig(supporter);
    updateLastLogon();
    lastError(hx::NoError);
    if (callback)
        callback(lastError());
}

void AuthenticationImpl::onFailure(hx::ErrorID error, Callback const& callback)
{
    reset(error);
    if (callback)
        callback(lastError());
}

void AuthenticationImpl::onLogOffSuccess(Callback const& callback)
{
    reset(hx::NoError);
    if (callback)
        callback(lastError());
}

void AuthenticationImpl::reset(hx::ErrorID error)
{
    setLoggedInOff(false);
    companyProperties(new ::service::CompanyProperties());
    companyIdentity(CompanyAccountIdentity());
    lastError(error);
}

} // namespace application::dm
