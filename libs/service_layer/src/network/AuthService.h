// service::AuthService: the client of the server's authentication calls: login with account
// credentials, logoff, identification of a company and binding of an endpoint name. Each operation
// is one call to the server's "auth" object; the service encodes the parameters, decodes the reply
// into typed values and keeps no login state. Every call ends in exactly one callback: a reply whose
// values do not read fails with sl_DataContentError, and errors, time-outs and lost connections
// come from the endpoint. Its change notification follows the server connection's.
//
// Lifecycle: made with the server calls -> onCreationDone (change forwarding, one first change)
// -> working -> onShutdownBegin (no more changes; a login reply arriving afterwards calls nothing).
//
// Thread rule: bound to the creating thread object. Calls run on the caller's thread up to the
// hand-over; the login callback runs on the service's thread, the other callbacks where the reply
// is delivered (the endpoint's thread).
#pragma once

#include "network/CompanyProperties.h"
#include "network/SupporterDescriptionValue.h"
#include "rpc/ServerCalls.h"

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

#include <functional>
#include <string>

namespace service {

class AuthService : public hx::smart_ptr::Obj,
                    public hx::SingleThreadPolicy,
                    public hx::delegate::CallBack,
                    public hx::delegate::Observable {
public:
    using LoginCallback = std::function<void(
        std::string const& company, SmartPtr<CompanyProperties> const&, SmartPtr<SupporterDescriptionValue> const&)>;
    using PropertiesCallback = std::function<void(SmartPtr<CompanyProperties> const&)>;
    using Done = std::function<void()>;

    explicit AuthService(SmartPtr<ServerCalls> const& rpc);
    ~AuthService() override;

    virtual void onCreationDone();
    virtual void onShutdownBegin();
    virtual void loginViaUserCredentials(std::string const& account, std::string const& password,
        LoginCallback const& onLogin, middleware::OnFailure const& onFailure);
    virtual void logoff(Done const& done, middleware::OnFailure const& onFailure);
    virtual void identifyCompany(
        std::string const& text, PropertiesCallback const& onProperties, middleware::OnFailure const& onFailure);
    virtual void bindEndpoint(
        std::string const& name, std::string const& code, Done const& done, middleware::OnFailure const& onFailure);
    virtual bool isWorking() const;

    SmartPtr<ServerCalls> getRpcService() const { return mRpc; }
    bool isCreationDone() const { return mCreationDone; }
    bool isShutdownBegun() const { return mShutdownBegun; }

private:
    void onLoginViaCredentialsSuccess(std::string const& company, std::string const& unused,
        SmartPtr<SupporterDescriptionValue> const& supporter, SmartPtr<CompanyProperties> const& properties,
        LoginCallback const& onLogin);

    SmartPtr<ServerCalls> mRpc;
    bool mCreationDone = false;
    bool mShutdownBegun = false;
};

} // namespace service
