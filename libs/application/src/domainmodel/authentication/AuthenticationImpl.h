// application::dm::AuthenticationImpl: the login on top of the registry's "AuthService". Its
// creation subscribes it to the service's changes; every answer of the service reaches it through
// a binding owned by this object, so onShutdownBegin cuts the answers still on their way and
// their callbacks are never called.
//
// On the domain model's thread, like the service it uses; no lock.
#pragma once

#include "domainmodel/authentication/Authentication.h"

#include "delegate/CallBack.h"
#include "network/AuthService.h"
#include "network/CompanyProperties.h"
#include "network/SupporterDescriptionValue.h"

namespace application::dm {

class AuthenticationImpl : public Authentication, public hx::delegate::CallBack {
public:
    AuthenticationImpl();
    ~AuthenticationImpl() override;

    void onCreationDone() override;
    void onShutdownBegin() override;

    void login_wAccount(std::string const& loginName, std::string const& password, Callback const& callback) override;
    void logoff(Callback const& callback) override;
    SmartPtr<::service::CompanyProperties> companyProperties() const override { return mCompanyProperties; }
    SmartPtr<::service::SupporterDescriptionValue> supporterConfig() const override { return mSupporterConfig; }
    CompanyAccountIdentity companyIdentity() const override { return mCompanyIdentity; }
    bool isLoggedIn() const override { return mLoggedIn; }
    DateTime lastLogon() const override { return mLastLogon; }
    bool isWorking() const override;

    SmartPtr<::service::AuthService> authService() const { return mAuthService; }

    // Each stores the value and notifies only when it changed; a record or description changes
    // when it is another object.
    void setLoggedInOff(bool loggedIn);
    void companyProperties(SmartPtr<::service::CompanyProperties> const& properties);
    void companyIdentity(CompanyAccountIdentity const& identity);
    void supporterConfig(SmartPtr<::service::SupporterDescriptionValue> const& supporter);
    // The server's time now; notifies nobody.
    void updateLastLogon();

private:
    void onLoginViaCredentialsSuccess(std::string const& company,
        SmartPtr<::service::CompanyProperties> const& properties,
        SmartPtr<::service::SupporterDescriptionValue> const& supporter, Callback const& callback);
    void onFailure(hx::ErrorID error, Callback const& callback);
    void onLogOffSuccess(Callback const& callback);
    // Logged out, with a new empty record and `error` as the last error.
    void reset(hx::ErrorID error);

    CompanyAccountIdentity mCompanyIdentity;
    SmartPtr<::service::CompanyProperties> mCompanyProperties;
    bool mLoggedIn = false;
    SmartPtr<::service::AuthService> mAuthService;
    SmartPtr<::service::SupporterDescriptionValue> mSupporterConfig;
    DateTime mLastLogon;
};

} // namespace application::dm
