// service::AuthService: the client of the server's authentication calls: login with account
// credentials, logoff, identification of a company and binding of an endpoint name. Each operation
// is one call to the server's "auth" object; the service encodes the parameters, decodes the reply
// into typed values and keeps no login state. Every call ends in exactly one callback: a reply whose
// values do not read fails with sl_DataContentError, and errors, time-outs and lost connections
// come from the endpoint. Its change notification follows the server connection's.
//
// A registry service ("AuthService"): made by the registry, its onCreationDone takes the registry's
// "RpcService" as its server calls; made with server calls of its own, it keeps those. Without any,
// every call fails with sl_NotConnectedToServer, posted to the caller's thread.
//
// Lifecycle: made -> onCreationDone (server calls found, change forwarding, one first change)
// -> working -> onShutdownBegin (no more changes; a login reply arriving afterwards calls nothing).
//
// Thread rule: bound to the creating thread object. Calls run on the caller's thread up to the
// hand-over; the login callback runs on the service's thread, the other callbacks where the reply
// is delivered (the endpoint's thread).
#pragma once

#include "network/CompanyProperties.h"
#include "network/SupporterDescriptionValue.h"
#include "rpc/ServerCalls.h"
#include "service/Service.h"

#include "delegate/SmartPtr.h"

#include <functional>
#include <string>

namespace service {

class AuthService : public Service {
public:
    static constexpr char const* cServiceName = "AuthService";

    using LoginCallback = std::function<void(
        std::string const& company, SmartPtr<CompanyProperties> const&, SmartPtr<SupporterDescriptionValue> const&)>;
    using PropertiesCallback = std::function<void(SmartPtr<CompanyProperties> const&)>;
    using Done = std::function<void()>;

    AuthService() = default;
    explicit AuthService(SmartPtr<ServerCalls> const& rpc);
    ~AuthService() override;

    void onCreationDone() override;
    void onShutdownBegin() override;
    virtual void loginViaUserCredentials(std::string const& account, std::string const& password,
        LoginCallback const& onLogin, middleware::OnFailure const& onFailure);
    virtual void logoff(Done const& done, middleware::OnFailure const& onFailure);
    virtual void identifyCompany(
        std::string const& text, PropertiesCallback const& onProperties, middleware::OnFailure const& onFailure);
    virtual void bindEndpoint(
        std::string const& name, std::string const& code, Done const& done, middleware::OnFailure const& onFailure);
    virtual bool isWorking() const;

    SmartPtr<ServerCalls> getRpcService() const { return mRpc; }

private:
    void call(std::string const& method, std::string const& params, middleware::OnResult const& onResult,
        middleware::OnFailure const& onFailure);

    void onLoginViaCredentialsSuccess(std::string const& company, std::string const& unused,
        SmartPtr<SupporterDescriptionValue> const& supporter, SmartPtr<CompanyProperties> const& properties,
        LoginCallback const& onLogin);

    SmartPtr<ServerCalls> mRpc;
};

} // namespace service
