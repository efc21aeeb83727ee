#include "network/AuthService.h"

#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

namespace service {

using middleware::decodeResult;
using middleware::encodeArgs;
using middleware::OnFailure;

namespace {

middleware::OnResult whenDone(AuthService::Done const& done, OnFailure const& onFailure)
{
    return decodeResult<>(
        [done] {
            if (done)
                done();
        },
        onFailure);
}

} // namespace

AuthService::AuthService(SmartPtr<ServerCalls> const& rpc)
    : mRpc(rpc)
{
}

AuthService::~AuthService()
{
    disconnect_all();
}

void AuthService::onCreationDone()
{
    Service::onCreationDone();
    // Whatever the registry keeps under "RpcService" is a ServerCalls (RpcService derives from it).
    if (!mRpc)
        mRpc = hx::smart_ptr::static_pointer_cast<ServerCalls>(instance("RpcService"));
    if (!mRpc)
        return;
    mRpc->changeSignal().connect(this, &AuthService::notifyChange, getThreadObj()->getInfo());
    mRpc->notifyChange();
}

void AuthService::onShutdownBegin()
{
    disconnect_all();
    Service::onShutdownBegin();
}

void AuthService::call(std::string const& method, std::string const& params, middleware::OnResult const& onResult,
    OnFailure const& onFailure)
{
    if (mRpc) {
        mRpc->rpc2server(method, params, onResult, onFailure);
        return;
    }
    if (onFailure)
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([onFailure] { onFailure(hx::sl_NotConnectedToServer); })));
}

void AuthService::loginViaUserCredentials(
    std::string const& account, std::string const& password, LoginCallback const& onLogin, OnFailure const& onFailure)
{
    // The continuation runs on this service's thread and is cut by onShutdownBegin.
    auto continuation = hx::delegate::bind(this, &AuthService::onLoginViaCredentialsSuccess, getThreadObj()->getInfo());
    auto onValues
        = [continuation, onLogin](std::string const& company, std::string const& unused,
              SmartPtr<SupporterDescriptionValue> const& supporter, SmartPtr<CompanyProperties> const& properties) {
              continuation(company, unused, supporter, properties, onLogin);
          };
    call("auth::loginViaUserCredentials", encodeArgs(account, password),
        decodeResult<std::string, std::string, SmartPtr<SupporterDescriptionValue>, SmartPtr<CompanyProperties>>(
            onValues, onFailure),
        onFailure);
}

void AuthService::onLoginViaCredentialsSuccess(std::string const& company, std::string const&,
    SmartPtr<SupporterDescriptionValue> const& supporter, SmartPtr<CompanyProperties> const& properties,
    LoginCallback const& onLogin)
{
    onLogin(company, properties, supporter);
}

void AuthService::logoff(Done const& done, OnFailure const& onFailure)
{
    call("auth::logoff", encodeArgs(), whenDone(done, onFailure), onFailure);
}

void AuthService::identifyCompany(
    std::string const& text, PropertiesCallback const& onProperties, OnFailure const& onFailure)
{
    auto onValues = [onProperties](SmartPtr<CompanyProperties> const& properties) {
        if (onProperties)
            onProperties(properties);
    };
    call("auth::identify", encodeArgs(text), decodeResult<SmartPtr<CompanyProperties>>(onValues, onFailure), onFailure);
}

void AuthService::bindEndpoint(
    std::string const& name, std::string const& code, Done const& done, OnFailure const& onFailure)
{
    call("auth::bindEndpoint", encodeArgs(name, code), whenDone(done, onFailure), onFailure);
}

bool AuthService::isWorking() const
{
    return mRpc && mRpc->isConnected();
}

} // namespace service
