#include "ftp/SFTP_ServerServiceImpl.h"

#include "ftp/SFTP_Server.h"
#include "redirection/PortRedirectionService.h"

#include "FullLog.h"
#include "io/Path.h"
#include "threading/ThreadCheck.h"
#include "threading/ThreadObj.h"

#include <algorithm>
#include <memory>

namespace service {

SFTP_ServerServiceImpl::SFTP_ServerServiceImpl() = default;

SFTP_ServerServiceImpl::~SFTP_ServerServiceImpl()
{
    disconnect_all();
}

void SFTP_ServerServiceImpl::onCreationDone()
{
    Service::onCreationDone();
    mPortRedirection = instance<PortRedirectionService>();
    if (mPortRedirection)
        mPortRedirection->onChangesNotify(this, &SFTP_ServerServiceImpl::onNetworkConnectionChanged);
    mServer = new ftp::SFTP_Server;
    mServer->notifyChangeSignal().connect(this, &SFTP_ServerServiceImpl::onServerChanged);
    // Cut by onShutdownBegin: a late answer of the server no longer reaches this service.
    auto initialized = hx::delegate::bind(this, &SFTP_ServerServiceImpl::onSFTPServerInitialized);
    mServer->init([initialized](hx::ErrorID result) { initialized(result); });
}

void SFTP_ServerServiceImpl::onShutdownBegin()
{
    Service::onShutdownBegin();
    disconnect_all();
    // The server belongs to its thread: elsewhere it is neither told to exit nor released (only
    // builds without thread checks get this far on another thread).
    if (mServer && mServer->isOnBoundThread()) {
        if (mServer->isInitialized())
            exitServer();
        mServer = nullptr;
    }
}

// The server posts its answer to this thread: wait for it while this thread's tasks keep running.
void SFTP_ServerServiceImpl::exitServer()
{
    auto const exited = std::make_shared<bool>(false);
    mServer->exit([exited] { *exited = true; });
    hx::threading::runTasksUntil([exited] { return *exited; }, cExitWaitMs);
}

sl::Url SFTP_ServerServiceImpl::sftpServerUrl() const
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_ServerServiceImpl::sftpServerUrl");
    return mServerUrl;
}

std::string SFTP_ServerServiceImpl::fingerPrint() const
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_ServerServiceImpl::fingerPrint");
    return mServer ? mServer->getServerKeyFingerPrint() : std::string();
}

std::string SFTP_ServerServiceImpl::convertLocalInFTPPath(std::string const& localPath) const
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_ServerServiceImpl::convertLocalInFTPPath");
    std::string const path = hx::io::expandEnvironmentStrings(localPath);
    if (path.empty() || !mServer || !mServer->isInitialized())
        return std::string();
    size_t separator = path.find('\\');
    if (separator == std::string::npos)
        separator = path.find('/');
    std::string const prefix = separator == std::string::npos ? path : path.substr(0, separator + 1);
    std::string const rest = separator == std::string::npos ? std::string() : path.substr(separator);

    std::map<std::string, std::string> const ftpToLocal = mServer->getFTP2LocalPathsMap();
    auto findLocal = [&ftpToLocal](std::string const& local) {
        return std::find_if(
            ftpToLocal.begin(), ftpToLocal.end(), [&local](auto const& entry) { return entry.second == local; });
    };
    auto found = findLocal(prefix);
    if (found == ftpToLocal.end()) {
        std::string backslashed = prefix;
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        found = findLocal(backslashed);
    }
    if (found == ftpToLocal.end())
        return std::string();
    std::string result = "/" + found->first + rest;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

SFTP_ServerService::PathSignal& SFTP_ServerServiceImpl::downloadSignal()
{
    return mServer ? mServer->getDownloadSignal() : mNoDownloads;
}

SFTP_ServerService::PathSignal& SFTP_ServerServiceImpl::uploadSignal()
{
    return mServer ? mServer->getUploadSignal() : mNoUploads;
}

SFTP_ServerService::FinishedSignal& SFTP_ServerServiceImpl::fileTransferFinishedSignal()
{
    return mServer ? mServer->getTransferFinishedSignal() : mNoTransfers;
}

void SFTP_ServerServiceImpl::onSFTPServerInitialized(hx::ErrorID result)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_ServerServiceImpl::onSFTPServerInitialized");
    setLastError(result);
    if (result != hx::NoError)
        return;
    auto started = hx::delegate::bind(this, &SFTP_ServerServiceImpl::onSFTPServerStartedResult);
    mServer->start([started](hx::ErrorID outcome) { started(outcome); });
}

void SFTP_ServerServiceImpl::onSFTPServerStartedResult(hx::ErrorID result)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_ServerServiceImpl::onSFTPServerStartedResult");
    setLastError(result);
    if (result != hx::NoError) {
        HX_LOG(LogError) << "[SFTP_Server] Initialization of ftp server failed due to " << result << std::endl;
        return;
    }
    HX_LOG(LogProfile) << "[SFTP_Server] Initialization of ftp server successful" << std::endl;
    mLocalUrl = mServer->getUrl();
    tryListenOnServer();
}

void SFTP_ServerServiceImpl::tryListenOnServer()
{
    if (!isCreationDone() || isShutdownBegun())
        return;
    if (mLocalUrl.server().empty() || mLocalUrl.getPortAsInt() <= 0)
        return;
    if (!mPortRedirection || !mPortRedirection->isWorking())
        return;
    SmartPtr<hx::threading::ThreadInfo> const home = getThreadObj()->getInfo();
    auto forwarded = hx::delegate::bind(this, &SFTP_ServerServiceImpl::onStartServerRemoteListen, home);
    auto failed = hx::delegate::bind(this, &SFTP_ServerServiceImpl::onServerRemoteListenFailed, home);
    mPortRedirection->addRemotePortForwarding(
        mLocalUrl, [forwarded](sl::Url const& url) { forwarded(url); }, [failed](hx::ErrorID error) { failed(error); });
}

void SFTP_ServerServiceImpl::onStartServerRemoteListen(sl::Url const& url)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_ServerServiceImpl::onStartServerRemoteListen");
    bool const changed = !url.equals(mServerUrl);
    mServerUrl = url;
    bool const errorCleared = mLastError != hx::NoError;
    mLastError = hx::NoError;
    if (changed || errorCleared)
        notifyChange();
}

void SFTP_ServerServiceImpl::onServerRemoteListenFailed(hx::ErrorID error)
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_ServerServiceImpl::onServerRemoteListenFailed");
    setLastError(error);
    mServerUrl.clear();
}

void SFTP_ServerServiceImpl::onNetworkConnectionChanged()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_ServerServiceImpl::onNetworkConnectionChanged");
    // Asked again while forwarded: the redirection service answers with the same address.
    tryListenOnServer();
    if (!mPortRedirection || !mPortRedirection->isWorking())
        mServerUrl.clear();
}

void SFTP_ServerServiceImpl::onServerChanged()
{
    HX_CHECK_THREAD(isOnBoundThread(), boundThread(), "SFTP_ServerServiceImpl::onServerChanged");
    if (mLocalUrl.server().empty() || !mServer || mServer->isActive())
        return;
    // The server has ended: its address and password lead nowhere any more.
    bool const published = !mServerUrl.server().empty();
    mLocalUrl.clear();
    mServerUrl.clear();
    hx::ErrorID const error = mServer->lastError() != hx::NoError ? mServer->lastError() : hx::hx_ProcessDoesNotExists;
    if (error != mLastError)
        setLastError(error);
    else if (published)
        notifyChange();
}

void SFTP_ServerServiceImpl::setLastError(hx::ErrorID error)
{
    if (error == mLastError)
        return;
    mLastError = error;
    notifyChange();
}

} // namespace service
