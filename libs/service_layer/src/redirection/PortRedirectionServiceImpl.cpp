#include "redirection/PortRedirectionServiceImpl.h"

#include "network/NetworkConnectionService.h"
#include "rpc/ArgCoding.h"
#include "rpc/RpcService.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "str_utils.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"

namespace service {

namespace {

constexpr char const* cTrimmedFromServerIP = " '\"\n\t";

} // namespace

PortRedirectionServiceImpl::PortRedirectionServiceImpl() = default;

PortRedirectionServiceImpl::~PortRedirectionServiceImpl()
{
    // Only cuts the connections; no requester hears from a service being deleted.
    disconnect_all();
}

void PortRedirectionServiceImpl::onCreationDone()
{
    Service::onCreationDone();
    mRpcService = instance<RpcService>();
    mNetworkConnectionService = instance<NetworkConnectionService>();
    if (mRpcService)
        mRpcService->onChangesNotify(this, &PortRedirectionServiceImpl::verifyServerIP);
    if (mNetworkConnectionService)
        mNetworkConnectionService->onChangesNotify(this, &PortRedirectionServiceImpl::verifyServerIP);
}

void PortRedirectionServiceImpl::onShutdownBegin()
{
    Service::onShutdownBegin();
    disconnect_all();
    finishAllRedirects();
}

void PortRedirectionServiceImpl::addLocalPortForwarding(
    sl::Url const& url, OnForwarded const& onSuccess, OnFailure const& onFailure)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "PortRedirectionServiceImpl::addLocalPortForwarding");
    if (!mNetworkConnectionService) {
        if (onFailure)
            post([onFailure] { onFailure(hx::sl_WrongState); });
        return;
    }
    mNetworkConnectionService->addLocalPortForwarding(url, onSuccess, onFailure);
}

void PortRedirectionServiceImpl::addRemotePortForwarding(
    sl::Url const& localUrl, OnForwarded const& onSuccess, OnFailure const& onFailure)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "PortRedirectionServiceImpl::addRemotePortForwarding");
    std::string const key = forwardingKey(localUrl, mServerIP);
    Sponsor const sponsor { onSuccess, onFailure };
    if (mPendingSponsors.count(key)) {
        mPendingSponsors.emplace(key, sponsor);
        return;
    }
    if (mServedSponsors.count(key)) {
        mServedSponsors.emplace(key, sponsor);
        sl::Url const serverUrl = mForwardings[key];
        post([onSuccess, serverUrl] {
            if (onSuccess)
                onSuccess(serverUrl);
        });
        return;
    }
    if (!mNetworkConnectionService || isShutdownBegun()) {
        if (onFailure)
            post([onFailure] { onFailure(hx::sl_WrongState); });
        return;
    }
    mPendingSponsors.emplace(key, sponsor);
    // Cut by onShutdownBegin: late answers of the tunnel no longer reach the bookkeeping.
    auto succeeded = hx::delegate::bind(this, &PortRedirectionServiceImpl::onAddRemotePortForwardingSuccess);
    auto failed = hx::delegate::bind(this, &PortRedirectionServiceImpl::onAddRemotePortForwardingFailed);
    mNetworkConnectionService->addRemotePortForwarding(
        localUrl, mServerIP, [succeeded, key](sl::Url const& serverUrl) { succeeded(serverUrl, key); },
        [failed, key](hx::ErrorID error) { failed(error, key); });
}

bool PortRedirectionServiceImpl::isWorking() const
{
    return isConnected() && hasServerIP();
}

bool PortRedirectionServiceImpl::isConnected() const
{
    return mNetworkConnectionService && mRpcService && mNetworkConnectionService->isConnected()
        && mRpcService->isConnected();
}

void PortRedirectionServiceImpl::resetServerIP()
{
    if (mServerIP.empty())
        return;
    mServerIP.clear();
    notifyChange();
}

std::string PortRedirectionServiceImpl::forwardingKey(sl::Url const& localUrl, std::string const& serverIP)
{
    return localUrl.server() + ":" + localUrl.port() + "#" + serverIP;
}

void PortRedirectionServiceImpl::verifyServerIP()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "PortRedirectionServiceImpl::verifyServerIP");
    if (isConnected())
        gatherServerIP();
    else
        resetServerIP();
}

void PortRedirectionServiceImpl::gatherServerIP()
{
    auto answered = hx::delegate::bind(this, &PortRedirectionServiceImpl::setServerIPifStillConnected);
    // A failed call keeps the address; the next change notification asks again. An answer without
    // a first string does not decode and is logged by the decoder.
    middleware::OnFailure const ignored = [](hx::ErrorID) {};
    mRpcService->rpc2server("utils::getServerAddress", middleware::encodeArgs(),
        middleware::decodeResult<std::string>([answered](std::string const& first) { answered(first); }, ignored),
        ignored);
}

void PortRedirectionServiceImpl::setServerIPifStillConnected(std::string const& first)
{
    if (!isConnected())
        return;
    std::string const address = std::str_trim(first, cTrimmedFromServerIP);
    if (address.empty()) {
        HX_LOG(LogError) << "utils::getServerAddress gave no address: " << hx::sl_InvalidServerAddress << std::endl;
        return;
    }
    if (address == mServerIP)
        return;
    mServerIP = address;
    notifyChange();
}

void PortRedirectionServiceImpl::onAddRemotePortForwardingSuccess(sl::Url const& serverUrl, std::string const& key)
{
    mForwardings[key] = serverUrl;
    auto const [first, last] = mPendingSponsors.equal_range(key);
    for (auto it = first; it != last; ++it) {
        mServedSponsors.emplace(key, it->second);
        OnForwarded const onSuccess = it->second.onSuccess;
        post([onSuccess, serverUrl] {
            if (onSuccess)
                onSuccess(serverUrl);
        });
    }
    mPendingSponsors.erase(key);
}

void PortRedirectionServiceImpl::onAddRemotePortForwardingFailed(hx::ErrorID error, std::string const& key)
{
    signalizeFailure(mPendingSponsors, key, error);
    signalizeFailure(mServedSponsors, key, error);
    mPendingSponsors.erase(key);
    mServedSponsors.erase(key);
    mForwardings.erase(key);
}

void PortRedirectionServiceImpl::signalizeFailure(Sponsors const& sponsors, std::string const& key, hx::ErrorID error)
{
    auto const [first, last] = sponsors.equal_range(key);
    for (auto it = first; it != last; ++it) {
        OnFailure const onFailure = it->second.onFailure;
        post([onFailure, error] {
            if (onFailure)
                onFailure(error);
        });
    }
}

void PortRedirectionServiceImpl::finishAllRedirects()
{
    for (Sponsors const* sponsors : { &mPendingSponsors, &mServedSponsors })
        for (auto const& [key, sponsor] : *sponsors) {
            OnFailure const onFailure = sponsor.onFailure;
            post([onFailure] {
                if (onFailure)
                    onFailure(hx::hx_UserCanceldAction);
            });
        }
    mPendingSponsors.clear();
    mServedSponsors.clear();
    mForwardings.clear();
}

void PortRedirectionServiceImpl::post(std::function<void()> task)
{
    getThreadObj()->post(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
        new hx::delegate::FunctorBox<std::function<void()>>(std::move(task), getThreadObj()->getInfo())));
}

} // namespace service
