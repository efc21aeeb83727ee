#include "network/NetworkConnectionService_w_ServerOverloadProtection.h"

#include "FullLog.h"
#include "delegate/Task.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "plumo_rand.h"
#include "presentation/JsonMessage.h"
#include "threading/ThreadPool.h"
#include "time/Time.h"
#include "transport/DownloadManager.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>

namespace service {

namespace {

using vorna::VersionInfo;

// Below, or neither below the other.
bool belowOrEqual(VersionInfo const& a, VersionInfo const& b)
{
    return a.less(b) || !b.less(a);
}

hx::ErrorID checkForCorrectVersion(sl::JsonMessage& message, VersionInfo const& own)
{
    sl::Message::ReadArray range(message);
    if (range.mSize == 0)
        return hx::NoError;
    std::string lowText;
    std::string highText;
    message.ReadString(lowText);
    message.ReadString(highText);
    VersionInfo const low = VersionInfo::createMinVersion(lowText);
    if (!belowOrEqual(low, own) && !low.isAny() && !own.isAny())
        return hx::sl_ProtocollVersionToOld;
    VersionInfo const high = VersionInfo::createMinVersion(highText);
    if (!belowOrEqual(own, high) && !high.isAny() && !own.isAny())
        return hx::sl_ProtocollVersionToNew;
    return hx::NoError;
}

} // namespace

NetworkConnectionService_w_ServerOverloadProtection::PendingConnect::PendingConnect(
    sl::Url_w_SSH_Auth const& server, OnSuccess const& onSuccess, OnFailure const& onFailure)
    : mServer(server)
    , mOnSuccess(onSuccess)
    , mOnFailure(onFailure)
{
}

NetworkConnectionService_w_ServerOverloadProtection::NetworkConnectionService_w_ServerOverloadProtection()
    : mDownloads(std::make_shared<sl::transport::DownloadManager>())
    , mClock([] { return hx::time::time_ms(); })
{
}

NetworkConnectionService_w_ServerOverloadProtection::~NetworkConnectionService_w_ServerOverloadProtection() = default;

void NetworkConnectionService_w_ServerOverloadProtection::onCreationDone()
{
    NetworkConnectionServiceImpl::onCreationDone();
}

void NetworkConnectionService_w_ServerOverloadProtection::onShutdownBegin()
{
    NetworkConnectionServiceImpl::onShutdownBegin();
}

void NetworkConnectionService_w_ServerOverloadProtection::setProtectionState(STATE state)
{
    if (state == mProtectionState)
        return;
    mProtectionState = state;
    notifyChange();
}

void NetworkConnectionService_w_ServerOverloadProtection::connect(sl::Url_w_SSH_Auth const& server,
    ProxySettings const& proxy, OnSuccess const& onSuccess, OnFailure const& onFailure)
{
    checkThread("NetworkConnectionService_w_ServerOverloadProtection::connect");
    mQueue.emplace_back(server, onSuccess, onFailure);
    // A connection being ended is no answer: the request starts an attempt after the end.
    if (isConnected() && !endAsked())
        return handleSucessfullConnect();
    if (mClock() < mBlockedUntil && server.equals(mLastTarget))
        return handleFailedConnect(hx::sl_ServerOverload);
    if (attemptRunning())
        return;
    mOwnError = hx::NoError;
    mLastTarget = server;
    setProtectionState(CONNECTING);
    NetworkConnectionServiceImpl::connect(server, proxy, guarded([this] { onConnected(); }),
        guarded<hx::ErrorID>([this](hx::ErrorID error) { onDisconnected(error); }));
}

void NetworkConnectionService_w_ServerOverloadProtection::disconnect()
{
    NetworkConnectionServiceImpl::disconnect();
}

bool NetworkConnectionService_w_ServerOverloadProtection::isConnected() const
{
    return mProtectionState == CONNECTED && NetworkConnectionServiceImpl::isConnected();
}

bool NetworkConnectionService_w_ServerOverloadProtection::isConnecting() const
{
    return !isClosed() && attemptRunning();
}

bool NetworkConnectionService_w_ServerOverloadProtection::isClosed() const
{
    return NetworkConnectionServiceImpl::isClosed();
}

hx::ErrorID NetworkConnectionService_w_ServerOverloadProtection::lastError() const
{
    return mOwnError != hx::NoError ? mOwnError : NetworkConnectionServiceImpl::lastError();
}

void NetworkConnectionService_w_ServerOverloadProtection::onConnected()
{
    setProtectionState(CHECKING_SERVER);
    getFileFromUrl(
        mServerCheckUrl, [this](hx::ErrorID error, std::string const& text) { onDownloadServerInfo(error, text); });
}

void NetworkConnectionService_w_ServerOverloadProtection::onDisconnected(hx::ErrorID error)
{
    handleFailedConnect(error);
}

void NetworkConnectionService_w_ServerOverloadProtection::getFileFromUrl(std::string const& url, Downloaded const& done)
{
    std::shared_ptr<sl::transport::DownloadManager> const downloads = mDownloads;
    sl::Url const socks5 = localSocks5_IP();
    auto const toOwner = poster();
    // The result task holds the manager, so that its last reference goes on the owner thread.
    std::function<void()> const work = [toOwner, downloads, url, socks5, done] {
        retrieve(downloads, url, socks5, [toOwner, downloads, done](hx::ErrorID error, std::string const& text) {
            toOwner([downloads, done, error, text] { done(error, text); });
        });
    };
    hx::threading::post2pool(new hx::delegate::FunctorBox<std::function<void()>>(work));
}

void NetworkConnectionService_w_ServerOverloadProtection::retrieve(
    std::shared_ptr<sl::transport::DownloadManager> const& downloads, std::string const& url, sl::Url const& socks5,
    Downloaded const& done)
{
    std::string const id = downloads->requestDownload(url, "", 0, socks5, cServerCheckMaxBytes);
    downloads->awaitEnd(id, std::chrono::milliseconds(cServerCheckTimeoutMs));
    unsigned expected = 0;
    unsigned received = 0;
    std::string info;
    hx::mem::MemoryAtomList bytes;
    hx::ErrorID error = downloads->getState(id, expected, received, info, &bytes, true);
    // The download's own error (an answer over its cap, say) says more than the counts it left.
    if (error == hx::NoError && expected != received) {
        HX_LOG(LogError) << "expected " << expected << " bytes, downloaded: " << received << " from '" << url << "'"
                         << std::endl;
        error = hx::hx_CouldNotReadFile;
    }
    std::string text;
    bytes.peek(text);
    done(error, text);
}

void NetworkConnectionService_w_ServerOverloadProtection::onDownloadServerInfo(
    hx::ErrorID error, std::string const& text)
{
    ServerInfo info;
    info.mVerdict = error;
    if (error == hx::NoError)
        info = readServerInfo(text, ownVersion());
    if (info.mVerdict == hx::NoError)
        return handleSucessfullConnect();
    HX_LOG(LogWarning) << "the server check failed with " << int(info.mVerdict) << std::endl;
    if (info.mVerdict == hx::sl_ServerOverload)
        blockReconnectAsServerDemands(info.mSeconds);
    disconnect();
    handleFailedConnect(info.mVerdict);
}

NetworkConnectionService_w_ServerOverloadProtection::ServerInfo
NetworkConnectionService_w_ServerOverloadProtection::readServerInfo(std::string const& text, VersionInfo const& own)
{
    ServerInfo info;
    if (text.empty())
        return info;
    try {
        sl::JsonMessage message;
        message.reset(text);
        std::string status;
        message.ReadString(status);
        if (status == cStatusOk) {
            info.mVerdict = checkForCorrectVersion(message, own);
        } else if (status == cStatusTryAgain) {
            long seconds = -1;
            std::string reason;
            message.ReadSignedLong(seconds);
            message.ReadString(reason);
            if (seconds >= 0 && seconds <= long(std::numeric_limits<uint32_t>::max())) {
                info.mVerdict = hx::sl_ServerOverload;
                info.mSeconds = uint32_t(seconds);
            }
        }
    } catch (std::exception const& unreadable) {
        HX_LOG(LogError) << "unreadable server check answer: " << unreadable.what() << std::endl;
        info = ServerInfo();
    }
    return info;
}

uint64_t NetworkConnectionService_w_ServerOverloadProtection::waitingTimeMs(uint32_t seconds, hx::plumo_rand& random)
{
    if (seconds == 0)
        return cMinimumBlockMs;
    return cMinimumBlockMs + (random.getRand() % seconds) * 1000;
}

VersionInfo NetworkConnectionService_w_ServerOverloadProtection::ownVersion()
{
    return VersionInfo::createMinVersion(hx::io::getModuleVersion(hx::io::Path::mProcessPathWithName));
}

void NetworkConnectionService_w_ServerOverloadProtection::blockReconnectAsServerDemands(uint32_t seconds)
{
    hx::plumo_rand random = hx::plumo_rand::create();
    mBlockedUntil = mClock() + waitingTimeMs(seconds, random);
}

void NetworkConnectionService_w_ServerOverloadProtection::handleSucessfullConnect()
{
    setProtectionState(CONNECTED);
    std::deque<PendingConnect> answered;
    answered.swap(mQueue);
    for (PendingConnect const& request : answered) {
        if (request.mOnSuccess)
            post(request.mOnSuccess);
    }
}

void NetworkConnectionService_w_ServerOverloadProtection::handleFailedConnect(hx::ErrorID error)
{
    setProtectionState(IDLE);
    mOwnError = error;
    std::deque<PendingConnect> answered;
    answered.swap(mQueue);
    for (PendingConnect const& request : answered) {
        if (request.mOnFailure) {
            OnFailure const call = request.mOnFailure;
            post([call, error] { call(error); });
        }
    }
}

} // namespace service
